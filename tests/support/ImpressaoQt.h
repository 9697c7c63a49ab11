#pragma once

// How GoogleTest shows the Qt values the tests compare, so a failed check
// reads as values instead of a dump of the object's bytes. Qt's types live in
// the global namespace, where argument-dependent lookup finds these.

#include <concepts>
#include <ostream>
#include <string>

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <gtest/gtest.h>

// Quoted, with GoogleTest's escapes for what is not printable (a line break
// shows as \n) and the text as such beside it when it is not ASCII. A
// template, so that a test's own printer for QString, where it has one, wins.
template <class T>
    requires std::same_as<T, QString>
void PrintTo(const T& s, std::ostream* os) {
    if (s.isNull()) {
        *os << "QString()";
        return;
    }
    *os << ::testing::PrintToString(s.toStdString());
}
inline void PrintTo(QStringView s, std::ostream* os) { PrintTo<QString>(s.toString(), os); }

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
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "QPointF(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << " x " << s.height() << ")"; }
inline void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << "QSizeF(" << s.width() << " x " << s.height() << ")";
}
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

inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << "QDate(" << (d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid")) << ")";
}
inline void PrintTo(const QTime& t, std::ostream* os) {
    *os << "QTime(" << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid")) << ")";
}
inline void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << "QDateTime(" << (t.isValid() ? t.toString(Qt::ISODateWithMs).toStdString() : std::string("invalid"))
        << ")";
}

inline void PrintTo(const QVariant& v, std::ostream* os) {
    if (!v.isValid()) {
        *os << "QVariant()";
        return;
    }
    *os << "QVariant(" << v.typeName() << ", ";
    if (v.canConvert<QString>())
        ::testing::internal::UniversalPrint(v.toString(), os);
    else
        *os << "...";
    *os << ")";
}
