// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/track_history.h"

#include <chrono>
#include <set>
#include <type_traits>

#include "bridge/shared_code_log.h"
#include "support/text.h"

namespace pathwright::kit {

namespace {

// Keeps the fraction of a second: a time 1500 ms after the epoch gives 1.5. keepCall and
// addMadeCall send their time in this form.
double secondsOf(SystemTime when) {
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The initial values are the fallback that gap() and drawnPoints() give when the core's answer
// cannot be had or does not fit.
struct Constants {
    double gap = 10800;
    std::int64_t drawnPoints = 600;
};

// Asks the core on first use only. The initializer of a function-local static runs once even when
// several threads arrive together, and the later ones wait for it. A failure is caught inside, so
// the initializer still completes and the fallback values stay until the process ends, with no
// second try.
const Constants& constants() {
    static const Constants values = [] {
        Constants c;
        try {
            const Json answer = Bridge::call<Json>("history.constants", {});
            const Json& o = fields::object(answer, "Constants");
            // Filled apart from c, so the two values come from one source. If gap reads well but
            // drawnPoints throws, c still holds both defaults and not a mix.
            Constants read;
            read.gap = fields::required<double>(o, "gap");
            read.drawnPoints = fields::required<std::int64_t>(o, "drawnPoints");
            c = read;
        } catch (const std::exception& error) {
            SharedCodeLog::failed("history.constants", error);
        }
        return c;
    }();
    return values;
}

}  // namespace

// All four fields must be there. A field that does not fit throws before anything is returned, so
// a caller that assigns the result keeps its old state whole.
TrackHistory::State Codec<TrackHistory::State>::decode(const Json& value) {
    const Json& o = fields::object(value, "State");
    TrackHistory::State state;
    state.available = fields::required<bool>(o, "available");
    state.entries = fields::required<std::vector<HistoryEntry>>(o, "entries");
    state.seen = fields::required<std::vector<std::string>>(o, "seen");
    state.groups = fields::required<std::vector<HistoryGroup>>(o, "groups");
    return state;
}

TrackHistory::TrackHistory(std::filesystem::path directory, bool createIfMissing)
    : directory_(std::move(directory)), createIfMissing_(createIfMissing) {
    // Kept apart from handle_, which is set only once the state has been read too. When the handle
    // reads well but the state does not, this one is set while handle_ stays empty, and that is
    // how the catch below knows there is something to close.
    std::optional<std::int64_t> opened;
    try {
        const Json answer =
            Bridge::call<Json>("history.open", {{"directory", Json(directory_.string())},
                                                {"createIfMissing", Json(createIfMissing_)}});
        const Json& o = fields::object(answer, "Opened");
        opened = fields::required<std::int64_t>(o, "handle");
        state_ = fields::required<State>(o, "state");
        // Comes last, so a set handle_ means that state_ holds a decoded answer. change() and the
        // destructor look only at handle_ to tell whether the history is open.
        handle_ = opened;
    } catch (const std::exception& error) {
        SharedCodeLog::failed("history.open", error);
        // Opened but not understood: the core's history would stay open with nobody to close it.
        if (opened) {
            // Has its own try because an exception thrown inside a catch block would leave the
            // constructor. With the failure logged, construction goes on to make the queue.
            try {
                Bridge::call<JSONNull>("history.close", {{"handle", Json(*opened)}});
            } catch (const std::exception& closing) {
                SharedCodeLog::failed("history.close", closing);
            }
        }
    }
    // Made even when opening failed, because both forms of queued() use queue_ without a check,
    // and an instance with no handle must still answer with fallback values. Made after handle_
    // and state_ are settled, so no queued body can run while the constructor writes them.
    queue_ = std::make_unique<SerialQueue>([](std::exception_ptr thrown) {
        SharedCodeLog::log().error(TaskFailure::of("history: a completion", thrown).line());
    });
}

TrackHistory::~TrackHistory() {
    // Must come before history.close. The queued bodies hold this and use handle_ and state_, so
    // they have to be finished while the handle is still open. Left to ordinary member
    // destruction, the queue would go only after this whole body, and so after the close.
    queue_.reset();
    // Nothing is left to close here: a handle that came with an unreadable state was already dealt
    // with in the constructor.
    if (!handle_) return;
    try {
        // The catch is needed because destructors are noexcept by default: an exception leaving
        // this one would end the process.
        Bridge::call<JSONNull>("history.close", {{"handle", Json(*handle_)}});
    } catch (const std::exception& error) {
        SharedCodeLog::failed("history.close", error);
    }
}

// Submits the bare body, so call.command plays no part in this form and a thrown fault is not
// logged here; whoever holds the future has to look at it. Both queued templates are defined in
// this source file, which is enough because the public wrappers using them are here too.
template <class T>
std::future<T> TrackHistory::queued(Call<T> call) {
    return queue_->submit(std::move(call.body));
}

// Wraps the body so that a thrown fault becomes a value of Answer, which lets done receive success
// and failure through the same argument.
template <class T>
void TrackHistory::queued(Call<T> call, Done<T> done) {
    using Answer = base::Result<T, TaskFailure>;
    auto guarded = [call = std::move(call)]() -> Answer {
        try {
            // A void body has no value to convert into Answer, so it is run first and an empty
            // result is returned in its place.
            if constexpr (std::is_void_v<T>) {
                call.body();
                return {};
            } else {
                return call.body();
            }
        } catch (...) {
            // The catch-all also takes faults that are not std::exception, which the handlers in
            // change() and PW_DECODED let through. The command name is the only hint in the log of
            // which operation it was.
            TaskFailure failure = TaskFailure::caught(call.command);
            SharedCodeLog::log().error("history: " + failure.line());
            return failure;
        }
    };
    // done is passed beside the guarded body and not called within it. A fault thrown by done
    // therefore cannot land in the catch above and be mistaken for a failure of the operation.
    queue_->submit(std::move(guarded), std::move(done));
}

// The way every operation with a handle reaches the core. It only returns the raw answer: updating
// state_ is left to the caller, since some answers are the state itself and others wrap it with a
// result. A null bytes means the command carries no payload, while a pointer to an empty vector
// still takes the call with bytes.
std::optional<Json> TrackHistory::change(const std::string& command, Bridge::Arguments arguments,
                                         const std::vector<std::uint8_t>* bytes) {
    if (!handle_) {
        // Only the last part of the path goes into this line: a folder /data/History is logged as
        // History.
        SharedCodeLog::repeated("history: " + command + " not done: the history folder " +
                                directory_.filename().string() + " could not be opened");
        return std::nullopt;
    }
    // Drops any handle the caller put in, so exactly one is sent and it is this instance's own.
    std::erase_if(arguments, [](const auto& argument) { return argument.first == "handle"; });
    arguments.emplace_back("handle", Json(*handle_));
    try {
        if (bytes) return Bridge::call<Json>(command, arguments, *bytes);
        return Bridge::call<Json>(command, arguments);
    } catch (const std::exception& error) {
        SharedCodeLog::failed(command, error);
        return std::nullopt;
    }
}

// Decoding finishes before the assignment, so an answer that throws leaves the previous mirror in
// place. Callers wrap this in PW_DECODED to have that failure logged.
void TrackHistory::replaceState(const Json& state) { state_ = Codec<State>::decode(state); }

// Decodes an answer inside an operation: a field that does not fit is a failed call.
#define PW_DECODED(command, statement)                                                       \
    try {                                                                                    \
        statement;                                                                           \
    } catch (const std::exception& error) {                                                  \
        SharedCodeLog::failed(                                                               \
            command, DecodingError(std::string("the answer did not fit: ") + error.what())); \
    }

// When the call fails or its answer does not fit, this gives the last mirrored flag and not false.
// Without a handle, the flag is still its initial false.
TrackHistory::Call<bool> TrackHistory::availableCall() {
    return {"history.state", [this] {
                if (auto answer = change("history.state", {}, nullptr)) {
                    PW_DECODED("history.state", replaceState(*answer));
                }
                return state_.available;
            }};
}

// Reads the mirror without calling the core. It still goes through the queue, so it sees the
// result of each change asked before it and never reads state_ while another operation replaces
// it.
TrackHistory::Call<std::vector<HistoryEntry>> TrackHistory::entriesCall() {
    return {"history.entries", [this] { return state_.entries; }};
}

// The mirror keeps the keys as a list; building the set sorts them and folds duplicates into one.
TrackHistory::Call<std::set<std::string>> TrackHistory::seenCall() {
    return {"history.seen",
            [this] { return std::set<std::string>(state_.seen.begin(), state_.seen.end()); }};
}

TrackHistory::Call<std::vector<HistoryGroup>> TrackHistory::groupsCall() {
    return {"history.groups", [this] { return state_.groups; }};
}

// An empty result has three causes: no answer, an answer that did not fit, or an answer without a
// group. In the last case the state sent along is still taken.
TrackHistory::Call<std::optional<HistoryGroup>> TrackHistory::makeGroupCall(std::string name) {
    return {"history.makeGroup", [this, name]() -> std::optional<HistoryGroup> {
                const auto answer = change("history.makeGroup", {{"name", Json(name)}}, nullptr);
                if (!answer) return std::nullopt;
                std::optional<HistoryGroup> group;
                // Every field is decoded before state_ is assigned, so a misfit leaves the mirror
                // as it was. The block is a macro argument, and braces do not protect commas: one
                // outside parentheses, as in a two-parameter template type, would split it into
                // too many arguments.
                PW_DECODED("history.makeGroup", {
                    const Json& o = fields::object(*answer, "Made");
                    const State state = fields::required<State>(o, "state");
                    group = fields::optional<HistoryGroup>(o, "group");
                    state_ = state;
                });
                return group;
            }};
}

// True only when the core says so in an answer that could be read. False covers a refusal as well
// as a failed call, and only the log tells these apart.
TrackHistory::Call<bool> TrackHistory::renameGroupCall(std::string id, std::string name) {
    return {"history.renameGroup", [this, id, name] {
                const auto answer = change("history.renameGroup",
                                           {{"id", Json(id)}, {"name", Json(name)}}, nullptr);
                if (!answer) return false;
                bool done = false;
                // done is read after the state, so a state that does not fit leaves it false.
                PW_DECODED("history.renameGroup", {
                    const Json& o = fields::object(*answer, "Done");
                    const State state = fields::required<State>(o, "state");
                    done = fields::required<bool>(o, "done");
                    state_ = state;
                });
                return done;
            }};
}

// The answer to this command is the state itself, with no wrapper, so it goes straight to
// replaceState. With no result to give back, a failed call shows only in the log.
TrackHistory::Call<void> TrackHistory::deleteGroupCall(std::string id) {
    return {"history.deleteGroup", [this, id] {
                if (auto answer = change("history.deleteGroup", {{"id", Json(id)}}, nullptr))
                    PW_DECODED("history.deleteGroup", replaceState(*answer));
            }};
}

// In the arguments, "ids" are the entries and "id" is the group; removeFromGroupCall uses the same
// two names.
TrackHistory::Call<void> TrackHistory::addCall(std::vector<std::string> ids, std::string group) {
    return {"history.addToGroup", [this, ids, group] {
                if (auto answer = change("history.addToGroup",
                                         {{"ids", Json(ids)}, {"id", Json(group)}}, nullptr))
                    PW_DECODED("history.addToGroup", replaceState(*answer));
            }};
}

TrackHistory::Call<void> TrackHistory::removeFromGroupCall(std::set<std::string> ids,
                                                           std::string group) {
    return {"history.removeFromGroup", [this, ids, group] {
                // Coming from a set, the list is in ascending order and free of duplicates.
                const std::vector<std::string> list(ids.begin(), ids.end());
                if (auto answer = change("history.removeFromGroup",
                                         {{"ids", Json(list)}, {"id", Json(group)}}, nullptr))
                    PW_DECODED("history.removeFromGroup", replaceState(*answer));
            }};
}

// Sends the files one after another and adds up the answers. A file that fails is skipped and the
// rest still go, so the sum may cover only part of the files. The same time is sent for each.
TrackHistory::Call<TrackHistory::Outcome> TrackHistory::keepCall(std::vector<File> files,
                                                                 SystemTime now) {
    return {
        "history.keep", [this, files = std::move(files), now] {
            Outcome sum;
            // Ids met so far in this call, which separate known from repeated. Say file one adds A
            // and B, and file two answers known 2 with knownIDs A and C: A is already here, so
            // repeated grows by 1, and C is new, so known grows by 1. If file three answers known
            // 1 with C, that counts as repeated. An answer without knownIDs counts wholly as
            // known.
            std::set<std::string> metHere;
            for (const File& file : files) {
                // Pushed before the call, so taken keeps one element per file in the order of
                // files. A file skipped or not decoded keeps this false; only a readable answer
                // can overwrite it.
                sum.taken.push_back(false);
                const auto answer = change(
                    "history.keep", {{"source", Json(file.source)}, {"now", Json(secondsOf(now))}},
                    &file.data);
                if (!answer) continue;
                // Everything that can fail to decode is read into locals first, and sum is touched
                // only afterwards. An answer that does not fit thus adds nothing to the counts,
                // not half of its numbers.
                PW_DECODED("history.keep", {
                    const Json& o = fields::object(*answer, "Kept");
                    const Json outcome =
                        fields::object(fields::required<Json>(o, "outcome"), "Outcome");
                    const State state = fields::required<State>(o, "state");
                    auto added = fields::required<std::vector<HistoryEntry>>(outcome, "added");
                    const auto grown = fields::required<std::int64_t>(outcome, "grown");
                    const auto known = fields::required<std::int64_t>(outcome, "known");
                    const auto unrecorded = fields::required<std::int64_t>(outcome, "unrecorded");
                    const auto unreadable = fields::required<std::int64_t>(outcome, "unreadable");
                    const auto unavailable = fields::required<std::int64_t>(outcome, "unavailable");
                    const bool taken = fields::optional<bool>(o, "taken").value_or(false);
                    const auto knownIDs =
                        fields::optional<std::vector<std::string>>(outcome, "knownIDs");
                    for (auto& entry : added) {
                        // The id has to be copied before the entry is moved from on the next line.
                        // Added ids also go in before knownIDs is counted, so an id in both lists
                        // of one answer counts as repeated.
                        metHere.insert(entry.id);
                        sum.added.push_back(std::move(entry));
                    }
                    sum.grown += grown;
                    // Each recording counts once: as added or known where first met.
                    std::int64_t repeated = 0;
                    if (knownIDs)
                        for (const auto& id : *knownIDs) repeated += !metHere.insert(id).second;
                    sum.repeated += repeated;
                    sum.known += known - repeated;
                    sum.unrecorded += unrecorded;
                    sum.unreadable += unreadable;
                    sum.unavailable += unavailable;
                    sum.taken.back() = taken;
                    state_ = state;
                });
            }
            return sum;
        }};
}

TrackHistory::Call<std::variant<HistoryEntry, BridgeError>> TrackHistory::addMadeCall(
    std::vector<std::uint8_t> gpx, std::vector<std::string> madeFrom, SystemTime now) {
    using Made = std::variant<HistoryEntry, BridgeError>;
    // The body owns the bytes, so the pointer given to change() stays valid for the whole call,
    // however long the operation waited in the queue.
    return {"history.addMade", [this, gpx = std::move(gpx), madeFrom, now]() -> Made {
                const auto answer =
                    change("history.addMade",
                           {{"madeFrom", Json(madeFrom)}, {"now", Json(secondsOf(now))}}, &gpx);
                // This text stands both when no answer came and when one came that did not fit.
                // Once an answer is decoded it is replaced by the entry or by the core's own
                // reason.
                Made made = BridgeError("the history could not be reached");
                if (!answer) return made;
                PW_DECODED("history.addMade", {
                    const Json& o = fields::object(*answer, "Made");
                    const State state = fields::required<State>(o, "state");
                    const auto entry = fields::optional<HistoryEntry>(o, "entry");
                    const auto failed = fields::optional<std::string>(o, "failed");
                    state_ = state;
                    if (entry) {
                        // An entry wins even if the answer also carries a failure text.
                        made = *entry;
                    } else {
                        made = BridgeError(failed.value_or("it was not kept"));
                    }
                });
                return made;
            }};
}

TrackHistory::Call<void> TrackHistory::markSeenCall(std::vector<std::string> keys) {
    return {"history.markSeen", [this, keys] {
                if (auto answer = change("history.markSeen", {{"keys", Json(keys)}}, nullptr))
                    PW_DECODED("history.markSeen", replaceState(*answer));
            }};
}

// The number is the core's count, which need not equal ids.size(). Zero also stands for a failed
// call, so it does not prove that the ids were absent.
TrackHistory::Call<std::int64_t> TrackHistory::removeCall(std::set<std::string> ids) {
    return {"history.remove", [this, ids]() -> std::int64_t {
                const std::vector<std::string> list(ids.begin(), ids.end());
                const auto answer = change("history.remove", {{"ids", Json(list)}}, nullptr);
                if (!answer) return 0;
                std::int64_t removed = 0;
                PW_DECODED("history.remove", {
                    const Json& o = fields::object(*answer, "Removed");
                    const State state = fields::required<State>(o, "state");
                    removed = fields::required<std::int64_t>(o, "removed");
                    state_ = state;
                });
                return removed;
            }};
}

// Each operation in its two forms, over the one body.
std::future<bool> TrackHistory::isAvailable() { return queued(availableCall()); }
std::future<std::vector<HistoryEntry>> TrackHistory::entries() { return queued(entriesCall()); }
std::future<std::set<std::string>> TrackHistory::seenArchive() { return queued(seenCall()); }
std::future<std::vector<HistoryGroup>> TrackHistory::groups() { return queued(groupsCall()); }
std::future<std::optional<HistoryGroup>> TrackHistory::makeGroup(std::string name) {
    return queued(makeGroupCall(std::move(name)));
}
std::future<bool> TrackHistory::renameGroup(std::string id, std::string name) {
    return queued(renameGroupCall(std::move(id), std::move(name)));
}
std::future<void> TrackHistory::deleteGroup(std::string id) {
    return queued(deleteGroupCall(std::move(id)));
}
std::future<void> TrackHistory::add(std::vector<std::string> ids, std::string group) {
    return queued(addCall(std::move(ids), std::move(group)));
}
// Two operations share the name remove, and the group argument chooses between them: with it the
// command is history.removeFromGroup, without it history.remove, which takes the entries out of
// the history itself.
std::future<void> TrackHistory::remove(std::set<std::string> ids, std::string group) {
    return queued(removeFromGroupCall(std::move(ids), std::move(group)));
}
std::future<TrackHistory::Outcome> TrackHistory::keep(std::vector<File> files, SystemTime now) {
    return queued(keepCall(std::move(files), now));
}
std::future<std::variant<HistoryEntry, BridgeError>> TrackHistory::addMade(
    std::vector<std::uint8_t> gpx, std::vector<std::string> madeFrom, SystemTime now) {
    return queued(addMadeCall(std::move(gpx), std::move(madeFrom), now));
}
std::future<void> TrackHistory::markSeen(std::vector<std::string> keys) {
    return queued(markSeenCall(std::move(keys)));
}
std::future<std::int64_t> TrackHistory::remove(std::set<std::string> ids) {
    return queued(removeCall(std::move(ids)));
}

// In the completion forms, a failed call to the core still arrives as an ordinary fallback value,
// here the last known flag. The TaskFailure side is only for an exception that got out of the
// body.
void TrackHistory::isAvailable(Done<bool> done) { queued(availableCall(), std::move(done)); }
void TrackHistory::entries(Done<std::vector<HistoryEntry>> done) {
    queued(entriesCall(), std::move(done));
}
void TrackHistory::seenArchive(Done<std::set<std::string>> done) {
    queued(seenCall(), std::move(done));
}
void TrackHistory::groups(Done<std::vector<HistoryGroup>> done) {
    queued(groupsCall(), std::move(done));
}
void TrackHistory::makeGroup(std::string name, Done<std::optional<HistoryGroup>> done) {
    queued(makeGroupCall(std::move(name)), std::move(done));
}
void TrackHistory::renameGroup(std::string id, std::string name, Done<bool> done) {
    queued(renameGroupCall(std::move(id), std::move(name)), std::move(done));
}
void TrackHistory::deleteGroup(std::string id, Done<void> done) {
    queued(deleteGroupCall(std::move(id)), std::move(done));
}
void TrackHistory::add(std::vector<std::string> ids, std::string group, Done<void> done) {
    queued(addCall(std::move(ids), std::move(group)), std::move(done));
}
void TrackHistory::remove(std::set<std::string> ids, std::string group, Done<void> done) {
    queued(removeFromGroupCall(std::move(ids), std::move(group)), std::move(done));
}
void TrackHistory::keep(std::vector<File> files, SystemTime now, Done<Outcome> done) {
    queued(keepCall(std::move(files), now), std::move(done));
}
void TrackHistory::addMade(std::vector<std::uint8_t> gpx, std::vector<std::string> madeFrom,
                           SystemTime now, Done<std::variant<HistoryEntry, BridgeError>> done) {
    queued(addMadeCall(std::move(gpx), std::move(madeFrom), now), std::move(done));
}
void TrackHistory::markSeen(std::vector<std::string> keys, Done<void> done) {
    queued(markSeenCall(std::move(keys)), std::move(done));
}
void TrackHistory::remove(std::set<std::string> ids, Done<std::int64_t> done) {
    queued(removeCall(std::move(ids)), std::move(done));
}

// Needs no open history: it is static, runs on the caller's thread and does not wait for queued
// operations.
std::string TrackHistory::archiveKey(const std::string& name, std::uint64_t size) {
    // A drive can hold names that are no UTF-8: the key is made of the name as shown, as the
    // unit's reading makes it, or the recording never reads as seen.
    const std::string shown = repairedUtf8(name);
    try {
        return Bridge::call<std::string>("history.archiveKey",
                                         {{"name", Json(shown)}, {"size", Json(size)}});
    } catch (const std::exception& error) {
        SharedCodeLog::failed("history.archiveKey", error);
        // Has to stay in step with the form of the core's key, or recordings marked under one form
        // would not be found under the other. A name a.gpx of 1200 bytes gives a.gpx|1200.
        return shown + "|" + std::to_string(size);
    }
}

// Works outside any instance and its queue. A TrackHistory open on either folder keeps its
// directory_, handle and mirrored state as they were.
base::Result<std::int64_t, TrackHistory::MoveError> TrackHistory::move(
    const std::filesystem::path& from, const std::filesystem::path& to, bool removeEmpty) {
    struct Moved {
        std::optional<std::string> failure;
        std::int64_t moved = 0;
    };
    // Unlike the calls above, this gives the error back as a value, so its message can be passed
    // on in a MoveError and nothing is logged here.
    auto answer = Bridge::tryCall<Moved>(
        "history.move",
        {{"source", Json(from.string())},
         {"target", Json(to.string())},
         {"removeEmpty", Json(removeEmpty)}},
        {}, [](const std::string& text) {
            // Needs its own name, because o refers to the decoded value and must not outlive it.
            const Json got = Bridge::decode<Json>(text);
            const Json& o = fields::object(got, "Moved");
            return Moved{fields::optional<std::string>(o, "failure"),
                         fields::optional<std::int64_t>(o, "moved").value_or(0)};
        });
    // Failure comes in two layers: here the call itself failed, and on the next line the core
    // answered but reported that the move did not succeed. The second is tested before the count
    // is used, so a count sent along with a failure is dropped.
    if (!answer) return MoveError(answer.error().message);
    if (answer->failure) return MoveError(*answer->failure);
    return answer->moved;
}

// The first use of this or drawnPoints() may wait for the core; later ones read the stored value.
double TrackHistory::gap() { return constants().gap; }

std::int64_t TrackHistory::drawnPoints() { return constants().drawnPoints; }

}  // namespace pathwright::kit
