#pragma once
// Rectangle as origin (x, y) and size (width, height).

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetRight() const { return x + width; }
    float GetBottom() const { return y + height; }

    // This becomes the overlap of both rectangles; disjoint rectangles leave a zero width or height.
    void Intersect(const Rectf& other)
    {
        const float otherRight = other.x + other.width;
        const float otherBottom = other.y + other.height;
        const float right = GetRight() < otherRight ? GetRight() : otherRight;
        const float bottom = GetBottom() < otherBottom ? GetBottom() : otherBottom;
        x = x > other.x ? x : other.x;
        y = y > other.y ? y : other.y;
        width = right - x;
        height = bottom - y;
        if (width < 0.0f)
            width = 0.0f;
        if (height < 0.0f)
            height = 0.0f;
    }

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }
};
