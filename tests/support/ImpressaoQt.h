#pragma once

// How GoogleTest shows the Qt values the tests compare, so a failed check
// reads as values instead of a dump of the object's bytes. Qt's types live in
// the global namespace, where argument-dependent lookup finds these.

#include <ostream>
#include <string>

#include <QByteArray>
#include <QChar>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// Quoted, with GoogleTest's escapes for what is not printable (a line break
// shows as \n) and the text as such beside it when it is not ASCII.
inline void PrintTo(const QString& s, std::ostream* os) {
    if (s.isNull()) {
        *os << "QString()";
        return;
    }
    *os << ::testing::PrintToString(s.toStdString());
}

inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "QStringList{";
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (i) *os << ", ";
        ::testing::internal::UniversalPrint(l[i], os);
    }
    *os << "}";
}

inline void PrintTo(const QByteArray& b, std::ostream* os) {
    if (b.isNull()) {
        *os << "QByteArray()";
        return;
    }
    *os << ::testing::PrintToString(b.toStdString());
}

inline void PrintTo(QChar c, std::ostream* os) {
    *os << "U+" << QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper().toStdString();
    if (c.isPrint()) *os << " '" << QString(c).toStdString() << "'";
}

inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << " x " << s.height() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "QRectF(" << r.x() << ", " << r.y() << " " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QMargins& m, std::ostream* os) {
    *os << "QMargins(" << m.left() << ", " << m.top() << ", " << m.right() << ", " << m.bottom() << ")";
}

// Core-only test programs have no Qt Gui to include.
#if __has_include(<QColor>)
#include <QColor>

inline void PrintTo(const QColor& c, std::ostream* os) {
    if (!c.isValid()) {
        *os << "QColor(invalid)";
        return;
    }
    *os << "QColor(" << c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).toStdString() << ")";
}
#endif
