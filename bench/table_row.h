// SPDX-License-Identifier: MIT
// table_row.h: one row of the benchmark table, as every benchmark program prints it.
#ifndef TABLE_ROW_H
#define TABLE_ROW_H

#include <stdio.h>

#include <string>

// A figure as printf's format F writes it.
inline std::string format(const char* f, double value)
{
    char text[64];
    snprintf(text, sizeof text, f, value);
    return text;
}

// The table's five columns, aligned as bench.sh's header aligns them.
inline void row(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                const std::string& e)
{
    printf("%-36s %-15s %15s %9s   %s\n", a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
}

#endif
