// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pathwright::kit {

/// The "mailto:" link of a problem report: a short request, the diagnostic header and as much of
/// the end of the log as fits in a link of the given length. No state; any thread.
class LogMail {
  public:
    /// Stands where the front of a log was cut off; 28 bytes of UTF-8.
    static constexpr std::string_view cutMarker = "\u2026 (earlier lines left out)";
    /// The characters a link carries as they are (RFC 3986's unreserved ones).
    static constexpr std::string_view unreserved =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    /// Mail apps and browsers cut links much longer than this.
    static constexpr std::size_t linkLimit = 7000;

    /// The setting that holds the support address.
    static constexpr std::string_view addressKey = "supportAddress";
    /// The address when the setting is not set: "support@" and the host of the product's web
    /// site, both settings of the build.
    static std::string defaultAddress();

    /// The mail's fixed request above the header.
    static const std::string& intro();
    /// "Pathwright log — Linux " + the version.
    static std::string subject(std::string_view version);
    /// The support address from the settings, or the built-in one.
    static std::string supportAddress();

    /// Line breaks as CR LF, then every byte outside `unreserved` as "%" and two upper-case hex
    /// digits.
    static std::string encode(std::string_view text);
    /// The length encode() would give, without building it.
    static std::size_t encodedLength(std::string_view text);

    /// The message body the link carries, before encoding: intro, header and the whole log, or
    /// the cut marker and the last whole lines that fit (address and subject count too).
    static std::string body(std::string_view address, std::string_view subject,
                            std::string_view intro, std::string_view header, std::string_view log,
                            std::size_t limit);

    /// "mailto:" + address + "?subject=…&body=…"; the bare "mailto:" + address when that text is
    /// not a valid URL.
    static std::string url(std::string_view address, std::string_view subject,
                           std::string_view intro, std::string_view header, std::string_view log,
                           std::size_t limit);
};

}  // namespace pathwright::kit
