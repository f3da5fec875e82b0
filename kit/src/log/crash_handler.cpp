// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "log/build_info.h"
#include "support/app_folders.h"

namespace pathwright::kit {
namespace {

// Writes a crash report when a fatal signal ends the program. install() gathers all that can be
// known beforehand (folder, version, system, loaded images) into static storage and then sets the
// terminate and signal handlers. On a crash, handle() lets the first signal through to
// writeReport(), which builds two lines of JSON in a static buffer and writes them to a new file,
// and then passes the signal on to its default action. An uncaught exception takes the same path,
// because rememberUncaught() stores its text and aborts. Code that runs in the handler must not
// allocate or take locks.
constexpr int maxImages = 512;
constexpr int maxFrames = 64;
constexpr size_t nameBytes = 160;

// One loaded program or library, covering the addresses from start up to but not including end.
struct Image {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uintptr_t bias = 0;  // what addr2line subtracts: offsets below are relative to it
    char name[nameBytes] = {};
};

// Everything the handler reads is made before any crash, in plain static storage.
struct Prepared {
    // Fixed arrays, so that reading them in the handler needs no heap; copyInto cuts text that is
    // too long for them.
    char folder[1024] = {};
    char version[128] = {};
    char build[64] = {};
    char system[256] = {};
    Image images[maxImages];
    int imageCount = 0;
    char uncaught[512] = {};  // what() of an exception that ended the program, filled by terminate
    // Set by the first fatal signal and never cleared, so one run writes at most one report.
    std::atomic<int> inHandler{0};
};

Prepared prepared;
std::filesystem::path folderPath;

// Cuts the text to fit and always ends it with a zero, so capacity must be at least 1: with
// nameBytes at 160, a name keeps its first 159 bytes. It takes a std::string and belongs before
// the crash, not in the handler.
void copyInto(char* target, size_t capacity, const std::string& text) {
    size_t length = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Called by dl_iterate_phdr once per loaded object; a result other than 0 stops the walk, which is
// how a full table ends it.
int addImage(dl_phdr_info* info, size_t, void*) {
    if (prepared.imageCount >= maxImages) return 1;
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        // Segment addresses are relative to dlpi_addr. The range runs from the lowest segment
        // start to the highest end, so gaps between segments count as part of the image.
        low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
        high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    // No loadable segment was found, so the object takes no place in the table.
    if (high == 0) return 0;
    Image& image = prepared.images[prepared.imageCount++];
    image.start = low;
    image.end = high;
    image.bias = info->dlpi_addr;
    std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // The main program is listed with an empty name, so the name it was started under stands in.
    if (name.empty()) name = program_invocation_name != nullptr ? program_invocation_name : "?";
    copyInto(image.name, nameBytes, std::filesystem::path(name).filename().string());
    return 0;
}

// A bounded text builder over a static buffer: no allocation, so it may run in the handler.
struct Out {
    char* data;
    size_t capacity;
    size_t size = 0;

    // Text that does not fit is cut without a sign. The test on size + 1 keeps one byte free,
    // which writeReport needs to end the path with a zero.
    void add(const char* text) {
        while (*text != '\0' && size + 1 < capacity) data[size++] = *text++;
    }
    void addChar(char c) {
        if (size + 1 < capacity) data[size++] = c;
    }
    // Digits come out last first and are then written backwards: 7 with width 2 is stored as '7',
    // '0' and written as "07". The loop runs at least once, so 0 gives "0"; 24 places are enough
    // for the 20 digits of the largest 64-bit value.
    void addNumber(std::uint64_t value, int width = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        while (count < width && count < 24) digits[count++] = '0';
        while (count > 0) addChar(digits[--count]);
    }
    void addHex(std::uintptr_t value) {
        add("0x");
        char digits[2 * sizeof value];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        while (count > 0) addChar(digits[--count]);
    }
    void addString(const char* text) {
        addChar('"');
        for (; *text != '\0'; ++text) {
            unsigned char c = static_cast<unsigned char>(*text);
            if (c == '"' || c == '\\') {
                addChar('\\');
                addChar(static_cast<char>(c));
            } else if (c < 0x20) {
                add("\\u00");
                addChar("0123456789abcdef"[c >> 4]);
                addChar("0123456789abcdef"[c & 15]);
            } else {
                addChar(static_cast<char>(c));
            }
        }
        addChar('"');
    }
};

// Civil date from days since 1970 (Howard Hinnant's algorithm): gmtime is not safe here.
void utcParts(std::int64_t seconds, int parts[6]) {
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 needs a step back: -1 becomes day -1
    // with 86399 seconds, which is 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days now count from 1 March of year 0. With years starting in March the leap day falls at
    // the end, and the month formula needs no special case for it. For 951782400 seconds, days
    // goes from 11016 to 730484.
    days += 719468;
    // An era is 400 years, or 146097 days; the subtraction makes negative days round down. In the
    // example era is 4 and dayOfEra 146096, the last day of the era.
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. The example has yearOfEra 399 and dayOfYear 365, which give monthIndex 11
    // and day 365 - 337 + 1 = 29.
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the March year before, hence the added 1: 399 + 1600 + 1
    // makes the example 29 February 2000.
    parts[0] = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
    parts[1] = static_cast<int>(month);
    parts[2] = static_cast<int>(day);
    parts[3] = static_cast<int>(rest / 3600);
    parts[4] = static_cast<int>(rest / 60 % 60);
    parts[5] = static_cast<int>(rest % 60);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
    }
    return "?";
}

const char* signalMeaning(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "Segmentation fault";
        case SIGABRT:
            return "Aborted";
        case SIGBUS:
            return "Bus error";
        case SIGFPE:
            return "Floating point exception";
        case SIGILL:
            return "Illegal instruction";
    }
    return "?";
}

// The kernel's name for why the signal came, as siginfo(2) lists them.
const char* causeName(int signal, int code) {
    if (code == SI_USER) return "sent by kill";
    if (code == SI_TKILL) return "sent by the program itself";
    if (code == SI_QUEUE) return "sent by sigqueue";
    // The same number means different things for different signals, so the signal is looked at
    // first; the codes for a sent signal, tested above, are shared by all of them.
    switch (signal) {
        case SIGSEGV:
            if (code == SEGV_MAPERR) return "SEGV_MAPERR";
            if (code == SEGV_ACCERR) return "SEGV_ACCERR";
            break;
        case SIGBUS:
            if (code == BUS_ADRALN) return "BUS_ADRALN";
            if (code == BUS_ADRERR) return "BUS_ADRERR";
            if (code == BUS_OBJERR) return "BUS_OBJERR";
            break;
        case SIGFPE:
            if (code == FPE_INTDIV) return "FPE_INTDIV";
            if (code == FPE_INTOVF) return "FPE_INTOVF";
            if (code == FPE_FLTDIV) return "FPE_FLTDIV";
            if (code == FPE_FLTOVF) return "FPE_FLTOVF";
            if (code == FPE_FLTUND) return "FPE_FLTUND";
            if (code == FPE_FLTRES) return "FPE_FLTRES";
            if (code == FPE_FLTINV) return "FPE_FLTINV";
            break;
        case SIGILL:
            if (code == ILL_ILLOPC) return "ILL_ILLOPC";
            if (code == ILL_ILLOPN) return "ILL_ILLOPN";
            if (code == ILL_ILLADR) return "ILL_ILLADR";
            if (code == ILL_ILLTRP) return "ILL_ILLTRP";
            if (code == ILL_PRVOPC) return "ILL_PRVOPC";
            break;
    }
    // This exact word tells writeReport to add the number, so the two must stay the same.
    return "code";
}

// The address of the instruction that was interrupted, not of the memory it touched; that one
// comes from si_addr. On other processors it is 0, and then the report keeps the handler's own
// frames.
std::uintptr_t faultingAddress(void* context) {
    if (context == nullptr) return 0;
    auto* machine = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
    (void)machine;
    return 0;
#endif
}

// A plain search through the table, -1 when no image recorded at install() holds the address, such
// as code in a library loaded later.
int imageOf(std::uintptr_t address) {
    for (int i = 0; i < prepared.imageCount; ++i)
        if (address >= prepared.images[i].start && address < prepared.images[i].end) return i;
    return -1;
}

// Static because the handler may be running on the 64 KB alternate stack, which this buffer alone
// would overfill.
char reportText[96 * 1024];

void writeReport(int signal, siginfo_t* info, void* context) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int t[6];
    utcParts(now.tv_sec, t);

    Out out{reportText, sizeof reportText};
    out.add("{\"app_name\":\"Pathwright\",\"app_version\":");
    out.addString(prepared.version);
    if (prepared.build[0] != '\0') {
        out.add(",\"build_version\":");
        out.addString(prepared.build);
    }
    out.add(",\"os_version\":");
    out.addString(prepared.system);
    out.add(",\"pid\":");
    out.addNumber(static_cast<std::uint64_t>(getpid()));
    out.add(",\"timestamp\":\"");
    out.addNumber(static_cast<std::uint64_t>(t[0]), 4);
    for (int i = 1; i < 6; ++i) {
        // Gives the form 2000-02-29 00:00:00: dashes before month and day, a space before the
        // hour, colons after that.
        out.addChar(i == 3 ? ' ' : i < 3 ? '-' : ':');
        out.addNumber(static_cast<std::uint64_t>(t[i]), 2);
    }
    out.add(" +0000\"}\n");

    out.add("{\"exception\":{\"type\":\"");
    int code = info != nullptr ? info->si_code : 0;
    const char* cause = causeName(signal, code);
    out.add(cause);
    // Cause unknown by name: a SIGSEGV with code 128 is reported as "code 128".
    if (std::strcmp(cause, "code") == 0) {
        out.addChar(' ');
        out.addNumber(static_cast<std::uint64_t>(static_cast<unsigned>(code)));
    }
    // Codes above 0 come from the kernel; for a signal sent by a process si_addr holds no fault
    // address, so none is printed.
    if (info != nullptr && code > 0 && (signal == SIGSEGV || signal == SIGBUS)) {
        out.add(" at ");
        out.addHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    out.add("\",\"signal\":\"");
    out.add(signalName(signal));
    out.add("\"},\"termination\":{\"indicator\":\"");
    out.add(signalMeaning(signal));
    out.add("\"}");
    if (prepared.uncaught[0] != '\0') {
        out.add(",\"asi\":{\"Pathwright\":[");
        out.addString(prepared.uncaught);
        out.add("]}");
    }

    out.add(",\"usedImages\":[");
    for (int i = 0; i < prepared.imageCount; ++i) {
        if (i > 0) out.addChar(',');
        out.add("{\"name\":");
        out.addString(prepared.images[i].name);
        out.add(",\"base\":");
        out.addNumber(prepared.images[i].start);
        out.addChar('}');
    }
    out.add("],\"faultingThread\":0,\"threads\":[{\"frames\":[");
    void* frames[maxFrames];
    int count = backtrace(frames, maxFrames);
    // Start at the interrupted instruction, leaving out the handler's own frames.
    int first = 0;
    std::uintptr_t pc = faultingAddress(context);
    // Looks for the interrupted instruction among the first eight frames. If frames[3] matches,
    // the report starts there and drops three; with no match first stays 0 and nothing is dropped.
    for (int i = 0; i < count && i < 8; ++i)
        if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) first = i;
    for (int i = first; i < count; ++i) {
        auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        int image = imageOf(address);
        if (i > first) out.addChar(',');
        out.add("{\"imageIndex\":");
        if (image >= 0) {
            out.addNumber(static_cast<std::uint64_t>(image));
            out.add(",\"imageOffset\":");
            // Taking off the load address gives an offset that stays the same from run to run,
            // although the image may be loaded elsewhere each time.
            out.addNumber(address - prepared.images[image].bias);
        } else {
            out.add("-1,\"imageOffset\":");
            out.addNumber(address);
        }
        out.addChar('}');
    }
    out.add("]}]}\n");

    ::mkdir(prepared.folder, 0700);
    char path[1200];
    // O_EXCL refuses a name that exists, so an earlier report is never overwritten. A second crash
    // in the same second gets Pathwright-2000-02-29-000000-2.ips; after 99 taken names it gives
    // up.
    for (int attempt = 1; attempt < 100; ++attempt) {
        Out name{path, sizeof path};
        name.add(prepared.folder);
        name.add("/Pathwright-");
        name.addNumber(static_cast<std::uint64_t>(t[0]), 4);
        for (int i = 1; i < 6; ++i) {
            if (i == 3) name.addChar('-');
            if (i < 3) name.addChar('-');
            name.addNumber(static_cast<std::uint64_t>(t[i]), 2);
        }
        if (attempt > 1) {
            name.addChar('-');
            name.addNumber(static_cast<std::uint64_t>(attempt));
        }
        name.add(".ips");
        path[name.size] = '\0';
        int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            // Any other failure would meet the next name too, so there is no point in trying on.
            return;
        }
        size_t at = 0;
        while (at < out.size) {
            ssize_t n = ::write(fd, reportText + at, out.size - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        ::fsync(fd);
        ::close(fd);
        return;
    }
}

const int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// The signal stays blocked while its handler runs, so the raise at the end is held back until this
// returns and then meets the default action. A different fatal signal during the report finds
// inHandler set and skips straight to that step.
void handle(int signal, siginfo_t* info, void* context) {
    if (prepared.inHandler.exchange(1) == 0) {
        int saved = errno;
        writeReport(signal, info, context);
        errno = saved;
    }
    // Let the signal end the process as it would have without us, core dump and all.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Runs as the terminate handler, in ordinary code before any signal, so it may still use strings
// and exceptions. Rethrowing is the way to get at the text of an exception whose type is not
// known.
void rememberUncaught() {
    std::string what = "terminate called without an active exception";
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& fault) {
            what = std::string("uncaught exception: ") + fault.what();
        } catch (...) {
            what = "uncaught exception of an unknown type";
        }
    }
    copyInto(prepared.uncaught, sizeof prepared.uncaught, what);
    // A terminate handler must not return; the SIGABRT raised here leads to handle(), which finds
    // the text just stored.
    std::abort();
}

}  // namespace

void CrashHandler::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // All of the preparation comes before the handlers are set, so a signal never finds the
        // tables half filled.
        folderPath = AppFolders::diagnosticReports();
        std::error_code ignored;
        std::filesystem::create_directories(folderPath, ignored);
        copyInto(prepared.folder, sizeof prepared.folder, folderPath.string());
        copyInto(prepared.version, sizeof prepared.version, BuildInfo::version());
        copyInto(prepared.build, sizeof prepared.build, BuildInfo::buildNumber().value_or(""));
        utsname names{};
        if (::uname(&names) == 0)
            copyInto(prepared.system, sizeof prepared.system,
                     std::string(names.sysname) + " " + names.release + " " + names.machine);
        dl_iterate_phdr(addImage, nullptr);

        // The first backtrace loads the unwinder; that must not happen inside the handler.
        void* warmUp[4];
        backtrace(warmUp, 4);

        // Room to run on when the crash is a stack overflow of the main thread.
        static char alternate[64 * 1024];
        stack_t stack{};
        stack.ss_sp = alternate;
        stack.ss_size = sizeof alternate;
        ::sigaltstack(&stack, nullptr);

        std::set_terminate(rememberUncaught);
        struct sigaction action {};
        action.sa_sigaction = handle;
        // SA_SIGINFO passes the cause and the machine state to handle(); SA_ONSTACK moves it to
        // the alternate stack, without which a stack overflow would leave it no room to run.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : fatalSignals) ::sigaction(signal, &action, nullptr);
    });
}

// Empty until install() has run, since only that sets the path.
std::filesystem::path CrashHandler::folder() { return folderPath; }

}  // namespace pathwright::kit
