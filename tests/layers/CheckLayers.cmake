# Checks that the folders keep to their layers. Run by CTest as
#   cmake -DSOURCE_DIR=<tree> -DLINKS_FILE=<build>/tests/layers/links.cmake -P CheckLayers.cmake
# and fails with one line per breach:
# - no product file includes a file of middleware/ (the stand-ins are loaded, never compiled in);
# - middleware/ includes nothing of the tree but itself and the neutral vendor headers;
# - vendorabi/ includes nothing of the tree at all;
# - no library or program uses one on a floor above its own, by what it links (directly or through
#   what it links) or by what its sources include; the floors are those of the table below;
# - no library or program below the user interface's floors links Qt Widgets, directly or through
#   what it links;
# - qelvfirefox links neither Qt nor OpenSSL.

cmake_minimum_required(VERSION 3.25)

set(breaches "")

# The floors, bottom up. A folder is on the floor of the longest entry that names it or one of its
# parents; a folder on no floor (the stand-ins, the tests) is not part of the program's layering.
set(floor_names
    "platform and shared helpers"
    "foundation"
    "crypto"
    "enrolment transport"
    "token layer"
    "dialog framework"
    "dialog libraries"
    "enrolment flows"
    "main window"
    "program entry")
set(floor_table
    common:0 platform:0 vendorabi:0 firefox-helper:0 resources:0
    foundation:1
    crypto:2
    enrolment:3
    token:4
    ui/framework:5
    ui/token:6 ui/certificates:6 ui/enrolment:6 firefox:6
    flows:7
    ui:8
    app:9)
# The first floor that may link Qt Widgets.
set(widgets_floor 5)

# The floor of a folder or of a file's path relative to the tree, or -1.
function(floor_of path out)
    set(best -1)
    set(best_length 0)
    foreach(entry IN LISTS floor_table)
        string(REPLACE ":" ";" pair ${entry})
        list(GET pair 0 prefix)
        list(GET pair 1 floor)
        string(LENGTH "${prefix}" length)
        if((path STREQUAL prefix OR path MATCHES "^${prefix}/") AND length GREATER best_length)
            set(best ${floor})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()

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
        get_filename_component(source_folder ${source} DIRECTORY)
        floor_of(${source_folder} source_floor)
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^/>\"]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^/>\"]+)/.*" "\\1" first "${line}")
            if(NOT first IN_LIST top_folders)
                continue() # a system header such as <openssl/x509.h>
            endif()
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)/[^/>\"]+[>\"].*" "\\1" included_folder "${line}")
            floor_of(${included_folder} included_floor)
            if(source_floor GREATER_EQUAL 0 AND included_floor GREATER source_floor)
                list(GET floor_names ${source_floor} below)
                list(GET floor_names ${included_floor} above)
                list(APPEND breaches "${source} (${below}) includes a file of the ${above}: ${line}")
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
    floor_of(${FOLDER_${target}} target_floor)
    if(target_floor LESS 0 AND NOT FOLDER_${target} MATCHES "^middleware(/|$)")
        list(APPEND breaches "${target} (${FOLDER_${target}}/) is on no floor: give its folder one")
    endif()
    if(target_floor LESS widgets_floor)
        foreach(link IN LISTS links)
            if(link MATCHES "Qt5::Widgets|Qt5Widgets")
                list(APPEND breaches "${target} (${FOLDER_${target}}/) links Qt Widgets below the user interface")
                break()
            endif()
        endforeach()
    endif()
    foreach(link IN LISTS links)
        if(NOT DEFINED FOLDER_${link})
            continue() # a library from outside the tree
        endif()
        floor_of(${FOLDER_${link}} link_floor)
        if(target_floor GREATER_EQUAL 0 AND link_floor GREATER target_floor)
            list(GET floor_names ${target_floor} below)
            list(GET floor_names ${link_floor} above)
            list(APPEND breaches "${target} (${FOLDER_${target}}/, ${below}) links ${link} (${FOLDER_${link}}/, ${above})")
        endif()
    endforeach()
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
