#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Turns a child's output, arriving in pieces of any size, into lines: UTF-8
// with malformed sequences as U+FFFD, a line ending at LF, CR or CR LF.
class DecodificadorLinhas {
public:
    // The lines that this piece completes, without their terminators.
    QStringList adicionar(QByteArrayView bytes);

    // At the end of the stream: the last line when it had no terminator (and
    // was not empty), else an empty list.
    QStringList terminar();

private:
    void separar(const QString& texto, QStringList& linhas);

    QByteArray pendente_;  // a sequence that the next piece completes
    QString linha_;
    bool depoisDeCr_ = false;
};
