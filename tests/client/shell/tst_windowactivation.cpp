// The tokens a second start hands the running client in its show-window
// frame: what survives the frame, and what is refused as not a token; and
// what the window manager of an X server gets for a startup id, with this
// test in the window manager's place.
#include "client/shell/WindowActivation.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using WindowActivation::Tokens;

namespace {

struct Free
{
    void operator()(void *p) const { std::free(p); }
};

// A second connection to the X server that takes the window manager's
// messages sent to the root window.
class WindowManagerSeat
{
public:
    WindowManagerSeat()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::unique_ptr<xcb_generic_error_t, Free> error(xcb_request_check(
            m_connection, xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask)));
        m_selected = !error;
    }
    ~WindowManagerSeat() { xcb_disconnect(m_connection); }

    bool selected() const { return m_selected; }

    xcb_atom_t atom(const char *name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The client messages that arrived until the server had answered a
    // round trip made after them.
    QList<xcb_client_message_event_t> clientMessages()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        QList<xcb_client_message_event_t> messages;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                messages.append(*reinterpret_cast<xcb_client_message_event_t *>(event));
            std::free(event);
        }
        return messages;
    }

    QByteArray property(xcb_window_t window, const char *name)
    {
        std::unique_ptr<xcb_get_property_reply_t, Free> reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_ATOM_ANY, 0, 1024), nullptr));
        if (!reply)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_selected = false;
};

} // namespace

class TestWindowActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("activationToken");
        QTest::addColumn<QByteArray>("startupId");

        const QByteArray longest(WindowActivation::maxTokenBytes, 'a');
        QTest::newRow("none") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("both") << QByteArray("XDG_ACTIVATION_TOKEN=3f2a9c\nDESKTOP_STARTUP_ID=host-12-0_TIME123\n")
                              << QByteArray("3f2a9c") << QByteArray("host-12-0_TIME123");
        QTest::newRow("last line without a break")
            << QByteArray("XDG_ACTIVATION_TOKEN=abc") << QByteArray("abc") << QByteArray();
        QTest::newRow("longest") << "XDG_ACTIVATION_TOKEN=" + longest << longest << QByteArray();
        QTest::newRow("one byte too long") << "XDG_ACTIVATION_TOKEN=" + longest + 'a' << QByteArray() << QByteArray();
        QTest::newRow("blank") << QByteArray("XDG_ACTIVATION_TOKEN=a b") << QByteArray() << QByteArray();
        QTest::newRow("control byte") << QByteArray("XDG_ACTIVATION_TOKEN=a\tb") << QByteArray() << QByteArray();
        QTest::newRow("quote") << QByteArray("DESKTOP_STARTUP_ID=a\"b") << QByteArray() << QByteArray();
        QTest::newRow("backslash") << QByteArray("DESKTOP_STARTUP_ID=a\\b") << QByteArray() << QByteArray();
        QTest::newRow("beyond ASCII") << QByteArray("XDG_ACTIVATION_TOKEN=\xb0\xa1") << QByteArray() << QByteArray();
        QTest::newRow("DEL") << QByteArray("XDG_ACTIVATION_TOKEN=a\x7f") << QByteArray() << QByteArray();
        QTest::newRow("empty value") << QByteArray("XDG_ACTIVATION_TOKEN=\nDESKTOP_STARTUP_ID=id") << QByteArray()
                                     << QByteArray("id");
        QTest::newRow("unknown and broken lines")
            << QByteArray("PATH=/bin\nXDG_ACTIVATION_TOKEN\n=x\nxdg_activation_token=y\nDESKTOP_STARTUP_ID=id\n")
            << QByteArray() << QByteArray("id");
        QTest::newRow("first one counts")
            << QByteArray("XDG_ACTIVATION_TOKEN=one\nXDG_ACTIVATION_TOKEN=two") << QByteArray("one") << QByteArray();
        QTest::newRow("carriage return is not a break")
            << QByteArray("XDG_ACTIVATION_TOKEN=abc\r\n") << QByteArray() << QByteArray();
    }

    void frameText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, activationToken);
        QFETCH(QByteArray, startupId);
        const Tokens expected{activationToken, startupId};
        QCOMPARE(WindowActivation::decode(text), expected);
        // What is kept goes out again as it came.
        QCOMPARE(WindowActivation::decode(WindowActivation::encode(expected)), expected);
    }

    // A second start passes on only what is a token; a frame without one is
    // the old frame, with no text.
    void encodeLeavesOutWhatIsNoToken()
    {
        QCOMPARE(WindowActivation::encode({}), QByteArray());
        QCOMPARE(WindowActivation::encode({"a b", "id"}), QByteArray("DESKTOP_STARTUP_ID=id\n"));
        QCOMPARE(WindowActivation::encode({QByteArray(WindowActivation::maxTokenBytes + 1, 'a'), {}}), QByteArray());
    }

    // The window manager gets the activation request with the time of the
    // user's start, the window its startup id, and the launcher's feedback
    // is ended; without a time in the id there is no time to ask with.
    void startupIdOnX11_data()
    {
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<bool>("activationAsked");
        QTest::newRow("with the time") << QByteArray("launcher-4242-host-brastovel-0_TIME8675309") << true;
        QTest::newRow("without") << QByteArray("launcher-4242-host-brastovel-0") << false;
    }

    void startupIdOnX11()
    {
        QFETCH(QByteArray, startupId);
        QFETCH(bool, activationAsked);
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            QSKIP("needs the xcb platform (the test runs on a private X server)");
        WindowManagerSeat manager;
        QVERIFY2(manager.selected(), "another window manager runs on this X server");
        QWidget window;
        window.show();
        manager.clientMessages();

        WindowActivation::activate(window, {{}, startupId});
        // Once the server has answered the client, it has sent on what the
        // client sent before.
        xcb_connection_t *client = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
        const QList<xcb_client_message_event_t> messages = manager.clientMessages();
        QList<xcb_client_message_event_t> activations;
        QByteArray startupInfo;
        for (const xcb_client_message_event_t &message : messages) {
            if (message.type == manager.atom("_NET_ACTIVE_WINDOW"))
                activations.append(message);
            else if (message.type == manager.atom("_NET_STARTUP_INFO_BEGIN")
                     || message.type == manager.atom("_NET_STARTUP_INFO"))
                startupInfo.append(reinterpret_cast<const char *>(message.data.data8), 20);
        }
        QCOMPARE(activations.size(), activationAsked ? 1 : 0);
        if (activationAsked) {
            QCOMPARE(activations.first().window, xcb_window_t(window.winId()));
            QCOMPARE(activations.first().data.data32[0], 1u);       // from an application
            QCOMPARE(activations.first().data.data32[1], 8675309u); // the start's time
        }
        QCOMPARE(startupInfo.left(startupInfo.indexOf('\0')), "remove: ID=" + startupId);
        QCOMPARE(manager.property(xcb_window_t(window.winId()), "_NET_STARTUP_ID"), startupId);
    }

    void tokensFromTheEnvironment()
    {
        qputenv("XDG_ACTIVATION_TOKEN", "wl-token");
        qputenv("DESKTOP_STARTUP_ID", "bad id");
        QCOMPARE(WindowActivation::fromEnvironment(), (Tokens{"wl-token", {}}));
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
        QCOMPARE(WindowActivation::fromEnvironment(), Tokens{});
    }
};

QTEST_MAIN(TestWindowActivation)
#include "tst_windowactivation.moc"
