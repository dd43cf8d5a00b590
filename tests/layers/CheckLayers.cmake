# Checks that the folders keep to their layers. Run by CTest as
#   cmake -DSOURCE_DIR=<tree> -DLINKS_FILE=<build>/tests/layers/links.cmake -P CheckLayers.cmake
# and fails with one line per breach:
# - no product file includes a file of middleware/ (the stand-ins are loaded, never compiled in);
# - middleware/ includes nothing of the tree but itself and the neutral vendor headers;
# - vendorabi/ includes nothing of the tree at all;
# - no library or program outside ui/, firefox/, enrolment/flows/ and app/ links Qt Widgets,
#   directly or through what it links;
# - the enrolment transport (enrolment/) never links the token layer, which carries its order data,
#   and the enrolment flows never link the main window, which starts them;
# - qelvfirefox links neither Qt nor OpenSSL.

cmake_minimum_required(VERSION 3.25)

set(breaches "")

# The tree's top folders that hold sources; build folders (they hold a CMakeCache.txt) and hidden
# ones are not part of it.
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(top_folders "")
foreach(entry IN LISTS top_entries)
    if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry MATCHES "^\\." AND NOT EXISTS ${SOURCE_DIR}/${entry}/CMakeCache.txt)
        list(APPEND top_folders ${entry})
    endif()
endforeach()

# The top folders a file in `folder` may include from; empty means any but middleware/.
function(allowed_includes folder out)
    if(folder STREQUAL "middleware")
        set(${out} middleware vendorabi PARENT_SCOPE)
    elseif(folder STREQUAL "vendorabi")
        set(${out} NONE PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

foreach(folder IN LISTS top_folders)
    # Tests, benchmarks and tools drive the stand-ins through their control interfaces.
    if(folder MATCHES "^(tests|bench|fuzz|tools)$")
        continue()
    endif()
    allowed_includes(${folder} allowed)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
        ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c)
    foreach(source IN LISTS sources)
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/>\"]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^/>\"]+)/.*" "\\1" first "${line}")
            if(NOT first IN_LIST top_folders)
                continue() # a system header such as <openssl/x509.h>
            endif()
            if(allowed STREQUAL "")
                if(first STREQUAL "middleware")
                    list(APPEND breaches "${source}: the program includes a stand-in's file: ${line}")
                endif()
            elseif(NOT first IN_LIST allowed)
                list(APPEND breaches "${source}: ${folder}/ includes a file of ${first}/: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()

# The link closures of the product's targets, as the configuration wrote them.
include(${LINKS_FILE})
if(NOT "keystead_foundation" IN_LIST KEYSTEAD_TARGETS OR NOT "Qt5::Core" IN_LIST LINKS_keystead_foundation)
    list(APPEND breaches "${LINKS_FILE} does not describe the foundation library: nothing was checked")
endif()
foreach(target IN LISTS KEYSTEAD_TARGETS)
    set(links ${LINKS_${target}})
    if(NOT FOLDER_${target} MATCHES "^(ui|firefox|app|enrolment/flows)(/|$)")
        foreach(link IN LISTS links)
            if(link MATCHES "Qt5::Widgets|Qt5Widgets")
                list(APPEND breaches "${target} (${FOLDER_${target}}/) links Qt Widgets below ui/")
                break()
            endif()
        endforeach()
    endif()
    if(FOLDER_${target} STREQUAL "enrolment" AND "keystead_token" IN_LIST links)
        list(APPEND breaches "${target} (enrolment/) links the token layer")
    endif()
    if(FOLDER_${target} STREQUAL "enrolment/flows" AND "keystead_ui" IN_LIST links)
        list(APPEND breaches "${target} (enrolment/flows/) links the main window")
    endif()
    if(target STREQUAL "qelvfirefox")
        foreach(link IN LISTS links)
            if(link MATCHES "Qt5|OpenSSL::|libssl|libcrypto")
                list(APPEND breaches "qelvfirefox links ${link}")
            endif()
        endforeach()
    endif()
endforeach()
if(NOT "qelvfirefox" IN_LIST KEYSTEAD_TARGETS)
    list(APPEND breaches "${LINKS_FILE} does not describe qelvfirefox: it was not checked")
endif()

if(breaches)
    list(JOIN breaches "\n" text)
    message(FATAL_ERROR "The folders break their layers:\n${text}")
endif()
list(LENGTH KEYSTEAD_TARGETS count)
message(STATUS "Layers kept by ${count} targets in ${top_folders}")
