/*
 * Wraps `context` in a poster that queues each task into the event loop of its thread.
 */
#include "platform/QueuedPoster.h"

#include <QMetaObject>

namespace movra::platform {

PostToUi QueuedPoster(QObject* context) {
    return [context](UiTask task) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    };
}

}  // namespace movra::platform
