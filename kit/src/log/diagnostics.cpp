// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/diagnostics.h"

#include <mutex>

#include "finder/usb_owner.h"
#include "log/app_log.h"
#include "log/build_info.h"
#include "log/last_gps.h"
#include "support/text.h"

namespace pathwright::kit {
namespace {

// Gathers the build, the computer, the locale and the last GPS into text, as a header block or as
// the log lines of a launch. systemOf, machineOf and localeOf format facts already read, so header
// and logLaunchFacts fetch them once and reuse them, while systemText, machineText and localeText
// fetch them anew at each call. The facts and the list of rival programs come from replaceable
// functions held in this one shared record, whose mutex guards both setting and copying them.
struct Sources {
    std::mutex lock;
    std::function<MachineFacts()> facts;
    std::function<std::vector<std::string>()> rivals;
};

Sources& sources() {
    // Made at first use, so a provider can be set however early in the program the call comes.
    static Sources made;
    return made;
}

MachineFacts facts() {
    std::function<MachineFacts()> provider;
    {
        // The lock covers only the copying. The provider runs after its release, so a slow one
        // blocks nobody, and one that itself calls useFacts does not lock this non-recursive mutex
        // twice.
        std::lock_guard guard(sources().lock);
        provider = sources().facts;
    }
    // An empty function selects the system's own facts, so handing an empty one to useFacts
    // restores the default.
    return provider ? provider() : MachineFacts::read(EnvironmentRoots::fromEnvironment());
}

std::vector<std::string> rivals() {
    std::function<std::vector<std::string>()> provider;
    {
        std::lock_guard guard(sources().lock);
        provider = sources().rivals;
    }
    return provider ? provider() : UsbOwner::rivalsRunning(EnvironmentRoots::fromEnvironment());
}

std::string systemOf(const MachineFacts& f) {
    std::string out = f.system.value_or("Linux");
    if (f.kernel) out += ", kernel " + *f.kernel;
    return out;
}

std::string machineOf(const MachineFacts& f) {
    std::vector<std::string> parts;
    // One of the three branches adds a part, so the text starts with a maker, a model or "unknown
    // computer", never with the processor.
    if (f.vendor && f.model)
        parts.push_back(*f.vendor + " " + *f.model);
    else if (f.vendor || f.model)
        parts.push_back(f.vendor ? *f.vendor : *f.model);
    else
        parts.push_back("unknown computer");
    if (f.processor) parts.push_back(*f.processor);
    if (!f.architecture.empty()) parts.push_back(f.architecture);
    return joined(parts, ", ");
}

std::string localeOf(const MachineFacts& f) {
    // min keeps the end iterator inside the list: five languages give the first three, one gives
    // just that one.
    std::vector<std::string> first(f.languages.begin(),
                                   f.languages.begin() + std::min<size_t>(3, f.languages.size()));
    return f.locale + " (languages " + joined(first, ", ") + "), time zone " + f.timeZone;
}

}  // namespace

std::string Diagnostics::versionText() {
    std::string out = BuildInfo::version();
    if (auto build = BuildInfo::buildNumber()) out += " (build " + *build + ")";
    return out;
}

std::string Diagnostics::builtText() {
    auto built = BuildInfo::builtAt();
    return built ? isoSeconds(*built) : "not recorded";
}

std::string Diagnostics::systemText() { return systemOf(facts()); }
std::string Diagnostics::machineText() { return machineOf(facts()); }
std::string Diagnostics::localeText() { return localeOf(facts()); }

std::string Diagnostics::header() {
    MachineFacts f = facts();
    auto gps = LastGPS::load();
    return "Pathwright for Linux " + versionText() + ", built " + builtText() + "\n" + systemOf(f) +
           " \u00b7 " + machineOf(f) + "\n" + "Locale " + localeOf(f) + "\n" +
           "App: " + f.location + "\n" + "Last GPS seen: " + (gps ? gps->text() : "none yet") +
           "\n" + "Log file: " + AppLog::file().string();
}

void Diagnostics::logLaunch() {
    logBanner();
    logLaunchFacts();
}

void Diagnostics::logBanner() {
    AppLog::note("---- Pathwright for Linux " + versionText() + " starting; built " + builtText());
}

void Diagnostics::logLaunchFacts() {
    MachineFacts f = facts();
    AppLog::note("this computer: " + systemOf(f) + "; " + machineOf(f) + "; locale " + localeOf(f));
    AppLog::note("running from " + f.location);
    if (auto gps = LastGPS::load()) AppLog::note("last GPS seen: " + gps->text());
    auto running = rivals();
    if (running.empty())
        AppLog::note("no other GPS or phone app is running");
    else
        AppLog::note("running now that may hold the GPS's USB link: " + joined(running, ", "));
}

void Diagnostics::useFacts(std::function<MachineFacts()> provider) {
    std::lock_guard guard(sources().lock);
    // A facts() call that has already copied the old provider still finishes with it; later calls
    // get the new one.
    sources().facts = std::move(provider);
}

void Diagnostics::useRivals(std::function<std::vector<std::string>()> provider) {
    std::lock_guard guard(sources().lock);
    sources().rivals = std::move(provider);
}

}  // namespace pathwright::kit
