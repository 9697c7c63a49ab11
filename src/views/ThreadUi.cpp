/*
 * Identifies the application object's thread and queues tasks to it; without an application
 * object, naThreadUi answers false on every thread.
 */
#include "ThreadUi.h"

#include <QCoreApplication>
#include <QThread>

namespace nortavo::ui {

bool naThreadUi() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void postar(std::function<void()> tarefa) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(tarefa), Qt::QueuedConnection);
}

}  // namespace nortavo::ui
