// Test helper: waits until a top-level window with the given title is shown on $DISPLAY, prints
// its size, and asks it to close the way a window manager's close button does (a
// WM_DELETE_WINDOW message) until it is gone; with --keep it leaves the window open. Exit status 0
// when the window appeared (and closed), 1 on time-out, 2 when the display cannot be opened or the
// arguments are wrong.
//
//     keystead_test_xclose "<title>" <timeout-ms> [--keep]

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply) {
        return {};
    }
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

bool viewable(xcb_connection_t* connection, xcb_window_t window)
{
    auto reply = own(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t findWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title,
                        xcb_atom_t netWmName)
{
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        const bool named = textProperty(connection, window, netWmName) == title ||
                           textProperty(connection, window, XCB_ATOM_WM_NAME) == title;
        if (named && viewable(connection, window)) {
            return window;
        }
    }
    return XCB_WINDOW_NONE;
}

} // namespace

int main(int argc, char** argv)
{
    const bool keep = argc == 4 && std::strcmp(argv[3], "--keep") == 0;
    if (argc != 3 && !keep) {
        std::fprintf(stderr, "usage: %s <title> <timeout-ms> [--keep]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[2]));

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");

    xcb_window_t window = XCB_WINDOW_NONE;
    while ((window = findWindow(connection, root, title, netWmName)) == XCB_WINDOW_NONE) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "no window \"%s\"\n", title.c_str());
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    std::printf("%ux%u\n", geometry ? geometry->width : 0, geometry ? geometry->height : 0);
    std::fflush(stdout);
    if (keep) {
        xcb_disconnect(connection);
        return 0;
    }

    // A close request that arrives while the program is still setting the window up can be dropped,
    // so it is repeated, as a user would click again, until the window is gone.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    while (findWindow(connection, root, title, netWmName) == window) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the window \"%s\" did not close\n", title.c_str());
            xcb_disconnect(connection);
            return 1;
        }
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    xcb_disconnect(connection);
    return 0;
}
