// SPDX-License-Identifier: GPL-3.0-or-later
#include <QPointer>
#include <memory>
#include <utility>

#include "async/latest_task.h"
#include "log/app_log.h"
#include "state/app_model.h"
#include "state/graph/graph.h"
#include "state/graph/graph_bands.h"
#include "state/graph/graph_sources.h"

namespace pathwright::app {

using kit::TrackGraph::Band;

/// The running refresh and the band kept for the tracks it was worked out for.
struct Graph::GraphWork {
    /// One refresh's sources and what it has read so far.
    struct Run {
        // Copied from GraphWork::refresh when the run starts; step compares the two to tell
        // whether a newer refresh has taken over.
        std::uint64_t number = 0;
        std::vector<GraphSource> sources;
        // Index of the source being worked on. It moves on once per source, whether that came from
        // the cache, was read or was left out; otherwise step would repeat or skip one.
        std::size_t next = 0;
        // Can end up shorter than sources, since a source that fails or has no profile adds
        // nothing.
        std::vector<GraphTrack> result;
    };

    // When set, off-main reads go through this instead of task.
    GraphRunner runner;
    LatestTask task{"graph"};
    /// The newest refresh; a run of an older number publishes nothing.
    std::uint64_t refresh = 0;

    // Loops over the run's sources and leaves the loop at an off-main read, whose answer calls
    // step again. Model and work are held weakly, so a late answer finds them gone instead of
    // using a dead object.
    static void step(QPointer<AppModel> model, std::weak_ptr<GraphWork> work,
                     std::shared_ptr<Run> run);
    static void take(AppModel& model, Run& run, GraphRead read);
    /// The source gave no profile: noted, nothing kept.
    static void leaveOut(Run& run);
    void runOffMain(AppModel& model, std::function<GraphRead()> job,
                    std::function<void(GraphRead)> done);
};

Graph::GraphWork& Graph::graphWork() {
    // Made on first use, and shared so that step can hold it weakly.
    if (!graphWork_) graphWork_ = std::make_shared<GraphWork>();
    return *graphWork_;
}

void Graph::useGraphRunner(GraphRunner runner) { graphWork().runner = std::move(runner); }

void Graph::refreshGraph() {
    model_.assertMain();
    GraphWork& work = graphWork();
    // Raised before any early return, so an answer still on its way is dropped even when the graph
    // is now hidden or comes whole from the cache.
    ++work.refresh;
    work.task.cancel();
    if (!graphShown()) {
        // The cancelled read no longer counts as reading.
        if (!model_.graph().state().graphTracks.empty() || model_.graph().state().graphPointer ||
            model_.graph().state().graphLoading) {
            model_.graph().edit([](EditingState& s) {
                s.graphTracks.clear();
                s.graphPointer.reset();
                s.graphLoading = false;
            });
        }
        return;
    }
    auto sources = graphSources(model_);
    std::vector<GraphTrack> cached;
    // Stays true when there are no sources, so an empty list is published without starting a run.
    bool all = true;
    for (const auto& source : sources) {
        const auto found = model_.graph().state().graphCache.find(source.id);
        if (found == model_.graph().state().graphCache.end()) {
            // One miss sends the whole refresh through step, which looks in the cache again, so
            // what was gathered here can be dropped.
            all = false;
            break;
        }
        cached.push_back({source.id, source.name, source.colorIndex, found->second});
    }
    if (all) {
        // Compared before the edit, because the edit moves cached away.
        const bool same = cached == model_.graph().state().graphTracks;
        if (same && !model_.graph().state().graphLoading) return;
        model_.graph().edit([&](EditingState& s) {
            s.graphLoading = false;
            // The tracks are unchanged and only the loading mark had to go, so the pointer stays
            // where it is.
            if (same) return;
            s.graphTracks = std::move(cached);
            s.graphPointer.reset();
        });
        return;
    }
    if (!model_.graph().state().graphLoading)
        model_.graph().edit([](EditingState& s) { s.graphLoading = true; });
    auto run = std::make_shared<GraphWork::Run>();
    run->number = work.refresh;
    run->sources = std::move(sources);
    GraphWork::step(QPointer<AppModel>(&model_), graphWork_, std::move(run));
}

void Graph::GraphWork::take(AppModel& model, Run& run, GraphRead read) {
    const GraphSource& source = run.sources[run.next];
    if (!read) {
        // A failed read is not cached, so a later refresh tries this source again.
        kit::AppLog::error("graph: " + source.id + " could not be read: " + read.error() +
                           "; left out of the graph");
    } else if (!*read) {
        // leaveOut has already moved next on; falling through would skip a source.
        leaveOut(run);
        return;
    } else {
        // Copied into the cache before the next line moves the profile out of read.
        model.graph().editing_.graphCache[source.id] = **read;
        run.result.push_back({source.id, source.name, source.colorIndex, std::move(**read)});
    }
    ++run.next;
}

void Graph::GraphWork::leaveOut(Run& run) {
    kit::AppLog::note("graph: " + run.sources[run.next].id + " has no track in its file; left out");
    ++run.next;
}

void Graph::GraphWork::step(QPointer<AppModel> model, std::weak_ptr<GraphWork> weak,
                            std::shared_ptr<Run> run) {
    for (;;) {
        const auto work = weak.lock();
        // Checked on each turn as well as in the callback, so a run that has been overtaken stops
        // before it reads or publishes more.
        if (!model || !work || run->number != work->refresh) return;
        auto& cache = model->graph().editing_.graphCache;
        if (run->next == run->sources.size()) {
            // Tracks, pointer and loading mark change in one edit, once the last source is done.
            model->graph().edit([&](EditingState& s) {
                s.graphTracks = std::move(run->result);
                s.graphPointer.reset();
                s.graphLoading = false;
            });
            return;
        }
        const GraphSource& source = run->sources[run->next];
        if (const auto found = cache.find(source.id); found != cache.end()) {
            run->result.push_back({source.id, source.name, source.colorIndex, found->second});
            ++run->next;
            continue;
        }
        // A source with no read function is treated like one with no profile.
        GraphReadWork read = source.read ? source.read(*model) : GraphReadWork{};
        if (!read.run) {
            leaveOut(*run);
            continue;
        }
        if (read.onMain) {
            take(*model, *run, read.run());
            continue;
        }
        work->runOffMain(*model, std::move(read.run), [model, weak, run](GraphRead value) {
            const auto now = weak.lock();
            if (!model || !now || run->number != now->refresh) return;
            take(*model, *run, std::move(value));
            step(model, weak, run);
        });
        return;
    }
}

void Graph::GraphWork::runOffMain(AppModel& model, std::function<GraphRead()> job,
                                  std::function<void(GraphRead)> done) {
    if (runner) {
        runner(&model, std::move(job), std::move(done));
        return;
    }
    task.start(
        &model, [job = std::move(job)](std::stop_token) { return job(); },
        [done = std::move(done)](Background::Value<GraphRead> value) {
            // A job that failed as a whole becomes an error GraphRead, so take handles it like a
            // failed read.
            if (value)
                done(std::move(*value));
            else
                done(GraphRead(value.error().line()));
        });
}

}  // namespace pathwright::app
