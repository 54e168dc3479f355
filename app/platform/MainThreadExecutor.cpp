#include "MainThreadExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <future>

namespace dorvane {

namespace {

// The doorbell's event type; the event carries nothing.
const QEvent::Type kDoorbell = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// One runAndWait(): answered exactly once, by the task or by abandon().
struct MainThreadExecutor::Waiter {
    std::promise<bool> promise;
    std::atomic<bool> settled{false};
    void settle(bool ran) {
        if (!settled.exchange(true)) promise.set_value(ran);
    }
};

MainThreadExecutor::MainThreadExecutor(QObject* parent) : QObject(parent) {}

MainThreadExecutor::~MainThreadExecutor() { abandon(); }

bool MainThreadExecutor::enqueue(Item item) {
    // Allocated before the payload is queued: once the payload is in, the
    // worker only hands Qt an event it made earlier.
    auto* doorbell = new QEvent(kDoorbell);
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            delete doorbell;
            return false;
        }
        if (item.waiter) waiters_.push_back(item.waiter);
        queue_.push_back(std::move(item));
    }
    QCoreApplication::postEvent(this, doorbell);
    return true;
}

bool MainThreadExecutor::post(std::function<void()> task) { return enqueue(Item{std::move(task), nullptr}); }

bool MainThreadExecutor::runAndWait(std::function<void()> task) {
    if (QThread::currentThread() == thread()) {
        if (isAbandoned()) return false;
        task();
        return true;
    }
    auto waiter = std::make_shared<Waiter>();
    auto answer = waiter->promise.get_future();
    if (!enqueue(Item{std::move(task), waiter})) return false;
    return answer.get();
}

void MainThreadExecutor::abandon() {
    std::deque<Item> dropped;
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        dropped.swap(queue_);
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) waiter->settle(false);
    // `dropped` is destroyed here, on the main thread, outside the lock.
}

bool MainThreadExecutor::isAbandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

void MainThreadExecutor::drain() {
    for (;;) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            item = std::move(queue_.front());
            queue_.pop_front();
            if (item.waiter) std::erase(waiters_, item.waiter);
        }
        if (item.waiter && item.waiter->settled) continue;
        item.task();
        if (item.waiter) item.waiter->settle(true);
    }
}

bool MainThreadExecutor::event(QEvent* event) {
    // The queue's lock, taken before the event is read, orders the
    // doorbell's allocation (made before its payload was queued) before this
    // read; Qt's own hand-off of the event is invisible to a thread sanitizer.
    { std::lock_guard lock(mutex_); }
    if (event->type() != kDoorbell) return QObject::event(event);
    // One ring may find several payloads (or none, when an earlier ring
    // already ran them): run whatever is queued now.
    drain();
    return true;
}

}  // namespace dorvane
