// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The one way a call is posted to the event loop in this program: it runs
// later, from the event loop of the thread that made the guard, after the
// event being handled is over, and never once the guard is gone. Whoever owns
// the guard owns the calls posted through it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

class CallGuard {
public:
    CallGuard() = default;
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // May be called from any thread, as long as the guard outlives the call
    // to Post itself (an owner with a worker joins it before the guard goes).
    template <typename Call>
    void Post(Call&& call)
    {
        auto* posted = new PostedCallOf<std::decay_t<Call>>(std::forward<Call>(call));
        // The posting thread never touches the call again: Qt's queue owns
        // it, and the guard's thread runs it and deletes it.
        HandOver();
        QCoreApplication::postEvent(&receiver_, posted);
    }

private:
    struct PostedCall : QEvent {
        PostedCall() : QEvent(Type()) {}
        virtual void Run() = 0;
        static QEvent::Type Type()
        {
            static const auto type = QEvent::Type(QEvent::registerEventType());
            return type;
        }
    };
    template <typename Call>
    struct PostedCallOf final : PostedCall {
        explicit PostedCallOf(Call&& c) : call(std::move(c)) {}
        explicit PostedCallOf(const Call& c) : call(c) {}
        void Run() override { call(); }
        Call call;
    };
    class Receiver : public QObject {
    public:
        explicit Receiver(CallGuard& guard) : guard_(guard) {}
        bool event(QEvent* event) override
        {
            // First: the event itself may have been made on another thread.
            guard_.TakeOver();
            if (event->type() != PostedCall::Type())
                return QObject::event(event);
            // Last: the call may end the guard, and this receiver with it.
            static_cast<PostedCall*>(event)->Run();
            return true;
        }

    private:
        CallGuard& guard_;
    };

    // Qt's queue passes a call between threads under locks that
    // ThreadSanitizer cannot see (Debian's Qt is not built with it): the hand
    // over is told to it, so that whatever the posting thread wrote before
    // Post is seen as written before the call runs.
    void HandOver()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(&receiver_);
#endif
    }
    void TakeOver()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(&receiver_);
#endif
    }

    Receiver receiver_{*this};
};
