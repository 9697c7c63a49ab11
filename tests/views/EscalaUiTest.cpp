/*
 * Checks that EscalaUi::fator trims whitespace around a scale value and gives nothing when the
 * text is empty or only whitespace.
 */
#include <gtest/gtest.h>

#include "views/EscalaUi.h"

TEST(EscalaUi, TrimmedValueOrNothingWhenBlank) {
    const std::pair<const char*, std::optional<QByteArray>> casos[] = {
        {"", std::nullopt}, {"   ", std::nullopt}, {"\t\n", std::nullopt},
        {"1.5", QByteArray("1.5")}, {"  2 ", QByteArray("2")}, {"1.25\n", QByteArray("1.25")},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(EscalaUi::fator(valor), esperado) << valor;
}
