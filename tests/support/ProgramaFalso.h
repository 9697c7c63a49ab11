#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes an executable shell script that stands in for an outside program.
inline bool escreverProgramaFalso(const QString& caminho, const QByteArray& corpo) {
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("#!/bin/sh\n" + corpo);
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
