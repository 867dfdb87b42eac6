#pragma once

// Temporaries of one screen build; all coordinates are window pixels,
// origin top left, x to the right, y down.

struct refLine
{
    double id = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double width = 0;
    double margin = 0;
    double step = 0;
    int kind = 0;
};

struct targetMark
{
    double id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double margin = 0;
};

struct centreMark
{
    double id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double margin = 0;
};
