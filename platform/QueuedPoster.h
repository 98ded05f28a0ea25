#pragma once

// Worker reports into the Qt event loop (WorkerRunner.h).

#include <QObject>

#include "app/WorkerRunner.h"

namespace movra::platform {

// Posts worker reports into the Qt event loop of the thread that owns
// `context`. Once the context is destroyed, reports still queued for it are
// dropped with it; the runner's destructor joins the jobs, so declare the
// context before the runner.
PostToUi QueuedPoster(QObject* context);

}  // namespace movra::platform
