#pragma once

#include <QStringView>

#include <span>

namespace vexa::app::language_tables {

// One entry of the built-in Hindi, Arabic and Urdu tables. The three tables share their
// keys and order, so they are kept as one table with a column per language.
struct Row {
    QStringView english;
    QStringView hindi;
    QStringView arabic;
    QStringView urdu;
};

std::span<const Row> rows();

}  // namespace vexa::app::language_tables
