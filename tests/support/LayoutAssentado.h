#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

// Waits until the UI thread has nothing pending that moves, shows or reshapes a
// widget: the window's queued calls (the footer refresh its step change posts),
// the layout requests those post in turn, and the platform's window events.
// Qt keeps the events posted while it delivers for its next delivery, and a
// layout request climbs one level of layouts per delivery, so a change settles
// over several rounds; a fixed pause gets through fewer of them the busier the
// machine is. The wait ends after a round that delivered none of those events.
namespace layout_assentado {

class Observador : public QObject {
public:
    Observador() { QCoreApplication::instance()->installEventFilter(this); }
    ~Observador() override { QCoreApplication::instance()->removeEventFilter(this); }
    int vistos = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MetaCall:
        case QEvent::LayoutRequest:
        case QEvent::PolishRequest:
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::ScreenChangeInternal:
            ++vistos;
            break;
        default:
            break;
        }
        return false;
    }
};

}  // namespace layout_assentado

// Fails only if something kept changing for the whole bound (a job that posts
// without end, say): the bound is never the expected time.
inline ::testing::AssertionResult layoutAssentado(int limiteMs = 30000) {
    layout_assentado::Observador observador;
    const QDeadlineTimer prazo(limiteMs);
    int rodadas = 0;
    for (;;) {
        observador.vistos = 0;
        QCoreApplication::processEvents();  // the platform's window events, timers
        QCoreApplication::sendPostedEvents();
        ++rodadas;
        if (observador.vistos == 0) return ::testing::AssertionSuccess();
        if (prazo.hasExpired())
            return ::testing::AssertionFailure() << "the widgets still changed after " << rodadas << " rounds in "
                                                 << limiteMs << " ms";
    }
}
