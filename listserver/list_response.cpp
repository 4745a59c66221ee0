// The library's responses: the headers of every reply, and one response per list to share.
#include "list_response.h"

#include <string_view>

namespace voidrun::listserver {

namespace {

void ReleaseList(void* cls) {
    delete static_cast<std::shared_ptr<const ListReply>*>(cls);
}

}  // namespace

void AddReplyHeaders(MHD_Response* response, bool text) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (text) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
}

std::string ListReplyHead(size_t body_size) {
    return "HTTP/1.1 200 OK\r\n" MHD_HTTP_HEADER_CONNECTION
           ": close\r\n" MHD_HTTP_HEADER_CONTENT_TYPE
           ": text/plain\r\n" MHD_HTTP_HEADER_CONTENT_LENGTH ": " +
           std::to_string(body_size) + "\r\n\r\n";
}

MHD_Response* SharedListResponse(const std::shared_ptr<const ListReply>& list) {
    // Connections still sending a list's response hold references of their own, so the last one
    // made here may go as soon as the list changes.
    struct Made {
        std::shared_ptr<const ListReply> list;
        MHD_Response* response = nullptr;
        ~Made() {
            if (response) MHD_destroy_response(response);
        }
    };
    thread_local Made made;
    if (made.list != list) {
        auto* held = new std::shared_ptr<const ListReply>(list);
        const std::string_view listed = list->Body();
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
            listed.size(), const_cast<char*>(listed.data()), &ReleaseList, held);
        if (!response) {
            delete held;
            return nullptr;
        }
        AddReplyHeaders(response, true);
        if (made.response) MHD_destroy_response(made.response);
        made.response = response;
        made.list = list;
    }
    return made.response;
}

}  // namespace voidrun::listserver
