/*
 * Runs the program's GoogleTest cases under a QCoreApplication, without a GUI.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "SaidaDosTestes.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return saidaDosTestes(RUN_ALL_TESTS());
}
