#pragma once

#include <QByteArray>
#include <QObject>

// An event's handler: an object and one of its methods, like the method
// pointers the component's events are. Empty means no handler is bound; two
// bindings compare equal when they name the same object and method.
template <typename... Args>
class BoundMethod
{
public:
    using Method = void (QObject::*)(Args...);

    BoundMethod() = default;

    template <typename T>
    static BoundMethod of(T *object, void (T::*method)(Args...))
    {
        static_assert(std::is_base_of_v<QObject, T>, "handlers are methods of QObjects");
        return BoundMethod(object, static_cast<Method>(method));
    }

    explicit operator bool() const { return m_object && m_method; }
    void operator()(Args... args) const { (m_object->*m_method)(args...); }

    friend bool operator==(const BoundMethod &a, const BoundMethod &b)
    {
        return a.m_object == b.m_object && a.m_method == b.m_method;
    }
    friend bool operator!=(const BoundMethod &a, const BoundMethod &b) { return !(a == b); }

private:
    BoundMethod(QObject *object, Method method)
        : m_object(object)
        , m_method(method)
    {
    }

    QObject *m_object = nullptr;
    Method m_method = nullptr;
};

// Events that carry the component as sender, events that carry nothing,
// events that carry the server line they were raised for, and the
// acknowledgement, which also carries the request it answers.
using TNotifyEvent = BoundMethod<QObject *>;
using TEventProc = BoundMethod<>;
using TLineEvent = BoundMethod<const QByteArray &>;
using TAckEvent = BoundMethod<const QByteArray &, const QByteArray &>;
