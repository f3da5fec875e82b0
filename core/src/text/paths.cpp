// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/paths.h"

#include "text/utf8.h"

namespace pathwright::core::text {

// Cuts names out of slash-separated paths in two ways. fileNameOf walks the parts from the left,
// keeps the latest that is neither empty nor ".", and copies it through utf8::lenient: "a/b/./"
// gives "b", while a path with no such part, or ending in "..", comes back whole. The other
// functions return views into the caller's text, which must outlive them. pathExtension and
// deletingPathExtension share lastComponent and extensionDot, so they agree on where an extension
// begins.
std::string fileNameOf(std::string_view path) {
    std::string_view name;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".") name = part;
        pos = slash + 1;
    }
    if (name.empty() || name == "..") return utf8::lenient(path);
    return utf8::lenient(name);
}

std::string_view lastComponent(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return path.empty() ? path : path.substr(0, 1);
    const std::string_view trimmed = path.substr(0, end);
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

namespace {

std::size_t extensionDot(std::string_view component) {
    const std::size_t dot = component.rfind('.');
    // A dot in first or last place starts no extension. In "a.tar.gz" the last dot is at 5, so the
    // extension is "gz" and the rest "a.tar".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) {
        return std::string_view::npos;
    }
    return dot;
}

}  // namespace

std::string_view pathExtension(std::string_view path) {
    const std::string_view component = lastComponent(path);
    const std::size_t dot = extensionDot(component);
    return dot == std::string_view::npos ? component.substr(0, 0) : component.substr(dot + 1);
}

std::string_view deletingPathExtension(std::string_view path) {
    const std::string_view component = lastComponent(path);
    const std::size_t dot = extensionDot(component);
    return dot == std::string_view::npos ? component : component.substr(0, dot);
}

}  // namespace pathwright::core::text
