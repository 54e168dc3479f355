/*
 * Takes and gives back one logind inhibitor lock over D-Bus without blocking. acquire() records
 * the wish and sends Inhibit, moving from none to pending; the reply either stores the returned
 * descriptor (held) or goes back to none. release() while a request is in flight only clears the
 * wish, so the reply decides what happens: a lock arriving after a release is dropped.
 */
#include "LogindInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdio>

namespace dorvane {

LogindInhibitor::LogindInhibitor(QDBusConnection bus, QString what, QString why, QString mode, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), what_(std::move(what)), why_(std::move(why)), mode_(std::move(mode)) {}

bool LogindInhibitor::isHeld() const {
    return state_ == State::held || (state_ == State::pending && wanted_);
}

void LogindInhibitor::acquire() {
    // Set before the state check, so an acquire() that follows a release() while the request is
    // still pending keeps the lock the reply brings.
    wanted_ = true;
    if (state_ != State::none) return;
    if (!bus_.isConnected()) {
        reportFailure(QStringLiteral("no system bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << what_ << QString::fromUtf8(kWho) << why_ << mode_;
    state_ = State::pending;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError() || !reply.value().isValid()) {
            state_ = State::none;
            reportFailure(reply.isError() ? reply.error().message() : QStringLiteral("no lock returned"));
            emit answered(false);
            return;
        }
        if (wanted_) {
            lock_ = reply.value();
            state_ = State::held;
        } else {
            state_ = State::none;  // released while asking: the reply's descriptor closes with it
        }
        emit answered(state_ == State::held);
    });
}

void LogindInhibitor::release() {
    wanted_ = false;
    // While pending, nothing is closed here; the reply handler sees wanted_ false and lets the
    // descriptor go.
    if (state_ == State::held) {
        lock_ = QDBusUnixFileDescriptor();  // closing our copy releases the lock
        state_ = State::none;
    }
}

void LogindInhibitor::reportFailure(const QString& reason) {
    // One line per inhibitor object; later failures of the same instance stay silent.
    if (failureReported_) return;
    failureReported_ = true;
    std::fprintf(stderr, "dorvane files: could not take the logind \"%s\" lock (%s); going on without it\n",
                 qPrintable(what_), qPrintable(reason));
}

}  // namespace dorvane
