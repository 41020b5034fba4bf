// The periodic runs of an engine as the RunScheduler sees them: each kind's
// switch and period from the settings, its busy flag, and how it starts.
// One set of hooks for the map view and for mbtool monitor, which drive the
// same timers (2, 5 and 8).
//
// Threads: the hooks are called on the scheduler's owner thread (the UI
// thread, or the monitor loop), as the engine's Start calls must be.
#pragma once

#include <functional>

#include "engine/MonitorEngine.h"
#include "engine/RunScheduler.h"

namespace corvane {

// `isPresetMode`: the view edits the preset path (none: never). The engine
// and its map's settings must outlive the hooks.
RunHooks EngineRunHooks(MonitorEngine& engine, std::function<bool()> isPresetMode = nullptr);

}  // namespace corvane
