/*
 * Splits an upload body into parts at the boundary named in the Content-Type. parse_multipart
 * walks from delimiter to delimiter and uses header_attribute both for the boundary and for each
 * part's name and filename. A break in the framing discards the parts collected so far and returns
 * an empty list.
 */
#include "multipart.h"

namespace ds::platform {
namespace {

std::string header_attribute(const std::string& header, const std::string& attr) {
    std::string key = attr + "=";
    auto pos = header.find(key);
    // A match must start the header or follow a space or semicolon; otherwise name= would be found
    // inside filename=.
    while (pos != std::string::npos && pos > 0 && header[pos - 1] != ' ' && header[pos - 1] != ';')
        pos = header.find(key, pos + 1);
    if (pos == std::string::npos) return {};
    pos += key.size();
    if (pos < header.size() && header[pos] == '"') {
        auto end = header.find('"', pos + 1);
        return end == std::string::npos ? std::string() : header.substr(pos + 1, end - pos - 1);
    }
    auto end = header.find_first_of("; \r\n", pos);
    return header.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

}  // namespace

std::vector<FormPart> parse_multipart(const std::string& content_type, const std::string& body) {
    std::vector<FormPart> parts;
    std::string boundary = header_attribute(content_type, "boundary");
    if (boundary.empty()) return parts;
    const std::string delimiter = "--" + boundary;
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        if (body.compare(pos, 2, "--") == 0) break;  // closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) return {};
        pos += 2;
        auto header_end = body.find("\r\n\r\n", pos);
        if (header_end == std::string::npos) return {};
        std::string headers = body.substr(pos, header_end - pos);
        // The CRLF before a delimiter belongs to the framing, so it is searched for together with
        // it and left out of the content.
        auto next = body.find("\r\n" + delimiter, header_end + 4);
        if (next == std::string::npos) return {};
        FormPart part;
        part.name = header_attribute(headers, "name");
        part.filename = header_attribute(headers, "filename");
        part.content = body.substr(header_end + 4, next - header_end - 4);
        parts.push_back(std::move(part));
        // Leaves pos on the dashes of the next delimiter, where the loop expects it.
        pos = next + 2;
    }
    return parts;
}

}  // namespace ds::platform
