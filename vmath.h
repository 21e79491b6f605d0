// SPDX-License-Identifier: MIT
// vmath.h: the small fixed-size math of Glowfield.
//
// Vectors (vecN and its named forms Tvec2/3/4), the 4x4 column-major matrix
// (matNM, Tmat4) and the builders of transformation, viewing and projection
// matrices. Everything is a template over the component type and is used with
// float only. Vectors are exactly their packed components, so arrays of them
// go to GL as plain float arrays; matrices are four column vectors, the
// layout glUniformMatrix4fv takes with transpose GL_FALSE.
//
// The arithmetic is written in a fixed order (product sums from n = 0 up, the
// inverse as one closed form, one division per entry) so that results are the
// same bit for bit wherever this header is compiled. Build without options
// that reorder or fuse floating-point operations.
#ifndef VMATH_H
#define VMATH_H

#include <math.h>

namespace vmath
{

// ---------------------------------------------------------------- vectors

template <typename T, const int w, const int h>
class matNM;

template <typename T, const int len>
class vecN
{
public:
    typedef class vecN<T, len> my_type;

    // Deliberately uninitialised: vectors are plain values.
    vecN() {}
    vecN(const vecN& that) { assign(that); }
    vecN(T s)
    {
        for (int n = 0; n < len; n++)
            data[n] = s;
    }

    vecN& operator=(const vecN& that)
    {
        assign(that);
        return *this;
    }

    my_type operator+(const vecN& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] + that.data[n];
        return result;
    }

    my_type operator-(const vecN& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] - that.data[n];
        return result;
    }

    // A true negation: +0 becomes -0.
    my_type operator-() const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = -data[n];
        return result;
    }

    my_type operator*(const vecN& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] * that.data[n];
        return result;
    }

    my_type operator*(const T& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] * that;
        return result;
    }

    my_type operator/(const vecN& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] / that.data[n];
        return result;
    }

    // One division per component, not a multiplication by the reciprocal.
    my_type operator/(const T& that) const
    {
        my_type result;
        for (int n = 0; n < len; n++)
            result.data[n] = data[n] / that;
        return result;
    }

    vecN& operator+=(const vecN& that) { return (*this = *this + that); }
    vecN& operator-=(const vecN& that) { return (*this = *this - that); }
    vecN& operator*=(const vecN& that) { return (*this = *this * that); }
    vecN& operator*=(const T& that) { return (*this = *this * that); }
    vecN& operator/=(const vecN& that) { return (*this = *this / that); }
    vecN& operator/=(const T& that) { return (*this = *this / that); }

    // Component by component, as IEEE compares floats: +0 equals -0, and a
    // vector holding a NaN is unequal to every vector, itself included.
    bool operator==(const vecN& that) const
    {
        for (int n = 0; n < len; n++)
            if (!(data[n] == that.data[n]))
                return false;
        return true;
    }
    bool operator!=(const vecN& that) const { return !(*this == that); }

    // Without these, the pointer conversion below would compare addresses.
    template <int other>
    bool operator==(const vecN<T, other>&) const = delete;
    template <int other>
    bool operator!=(const vecN<T, other>&) const = delete;
    template <int c, int r>
    bool operator==(const matNM<T, c, r>&) const = delete;
    template <int c, int r>
    bool operator!=(const matNM<T, c, r>&) const = delete;

    T& operator[](int n) { return data[n]; }
    const T& operator[](int n) const { return data[n]; }

    static int size(void) { return len; }

    // Hands a vector straight to GL calls that take a float pointer.
    operator const T*() const { return &data[0]; }

protected:
    T data[len];

    void assign(const vecN& that)
    {
        for (int n = 0; n < len; n++)
            data[n] = that.data[n];
    }
};

template <typename T>
class Tvec2 : public vecN<T, 2>
{
public:
    typedef vecN<T, 2> base;

    Tvec2() {}
    Tvec2(const base& v) : base(v) {}
    Tvec2(T x, T y)
    {
        base::data[0] = x;
        base::data[1] = y;
    }
};

template <typename T>
class Tvec3 : public vecN<T, 3>
{
public:
    typedef vecN<T, 3> base;

    Tvec3() {}
    Tvec3(const base& v) : base(v) {}
    Tvec3(T x, T y, T z)
    {
        base::data[0] = x;
        base::data[1] = y;
        base::data[2] = z;
    }
    Tvec3(const Tvec2<T>& v, T z)
    {
        base::data[0] = v[0];
        base::data[1] = v[1];
        base::data[2] = z;
    }
    Tvec3(T x, const Tvec2<T>& v)
    {
        base::data[0] = x;
        base::data[1] = v[0];
        base::data[2] = v[1];
    }
};

template <typename T>
class Tvec4 : public vecN<T, 4>
{
public:
    typedef vecN<T, 4> base;

    Tvec4() {}
    Tvec4(const base& v) : base(v) {}
    Tvec4(T x, T y, T z, T w)
    {
        base::data[0] = x;
        base::data[1] = y;
        base::data[2] = z;
        base::data[3] = w;
    }
    Tvec4(const Tvec2<T>& v, T z, T w)
    {
        base::data[0] = v[0];
        base::data[1] = v[1];
        base::data[2] = z;
        base::data[3] = w;
    }
    Tvec4(T x, const Tvec2<T>& v, T w)
    {
        base::data[0] = x;
        base::data[1] = v[0];
        base::data[2] = v[1];
        base::data[3] = w;
    }
    Tvec4(T x, T y, const Tvec2<T>& v)
    {
        base::data[0] = x;
        base::data[1] = y;
        base::data[2] = v[0];
        base::data[3] = v[1];
    }
    Tvec4(const Tvec2<T>& u, const Tvec2<T>& v)
    {
        base::data[0] = u[0];
        base::data[1] = u[1];
        base::data[2] = v[0];
        base::data[3] = v[1];
    }
    Tvec4(const Tvec3<T>& v, T w)
    {
        base::data[0] = v[0];
        base::data[1] = v[1];
        base::data[2] = v[2];
        base::data[3] = w;
    }
    Tvec4(T x, const Tvec3<T>& v)
    {
        base::data[0] = x;
        base::data[1] = v[0];
        base::data[2] = v[1];
        base::data[3] = v[2];
    }
};

typedef Tvec2<float> vec2;
typedef Tvec3<float> vec3;
typedef Tvec4<float> vec4;

template <typename T>
static inline vecN<T, 3> cross(const vecN<T, 3>& a, const vecN<T, 3>& b)
{
    return Tvec3<T>(a[1] * b[2] - a[2] * b[1],
                    a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0]);
}

// Summed and rooted in single precision, with no wider intermediate.
template <typename T, int len>
static inline T length(const vecN<T, len>& v)
{
    T result(0);
    for (int i = 0; i < v.size(); ++i)
        result += v[i] * v[i];
    return sqrtf(result);
}

// No guard for zero length: the zero vector comes back as NaNs.
template <typename T, int len>
static inline vecN<T, len> normalize(const vecN<T, len>& v)
{
    return v / length(v);
}

// ---------------------------------------------------------------- matrices

// A compile-time check on matrix dimensions: only ensure<true> exists.
template <bool cond>
class ensure;

template <>
class ensure<true>
{
public:
    ensure() {}
};

// w columns of h rows; m[c][r] is column c, row r (GL's column-major order).
template <typename T, const int w, const int h>
class matNM
{
public:
    typedef class matNM<T, w, h> my_type;
    typedef class vecN<T, h> vector_type;

    // Deliberately uninitialised, like the vectors.
    matNM() {}
    matNM(const matNM& that) { assign(that); }
    explicit matNM(T f)
    {
        for (int n = 0; n < w; n++)
            data[n] = vector_type(f);
    }
    matNM(const vector_type& v)
    {
        for (int n = 0; n < w; n++)
            data[n] = v;
    }

    matNM& operator=(const my_type& that)
    {
        assign(that);
        return *this;
    }

    my_type operator+(const my_type& that) const
    {
        my_type result;
        for (int n = 0; n < w; n++)
            result.data[n] = data[n] + that.data[n];
        return result;
    }

    my_type operator-(const my_type& that) const
    {
        my_type result;
        for (int n = 0; n < w; n++)
            result.data[n] = data[n] - that.data[n];
        return result;
    }

    my_type& operator+=(const my_type& that) { return (*this = *this + that); }
    my_type& operator-=(const my_type& that) { return (*this = *this - that); }
    my_type& operator*=(const my_type& that) { return (*this = *this * that); }

    // The ordinary product with *this on the left: the right-hand factor acts
    // first on a column vector. Each entry is the sum from +0 of
    // this[n][i] * that[j][n], n = 0 to 3 in order, a column at a time. The
    // +0 is added to the last product rather than first: the same bits (all
    // it ever does is turn a sum of four -0 into +0), but off the chain of
    // additions.
    my_type operator*(const my_type& that) const
    {
        ensure<(w == h && w >= 2)> square;
        my_type result;
        for (int j = 0; j < w; j++) {
            vector_type sum = data[0] * that[j][0];
            for (int n = 1; n < w - 1; n++)
                sum += data[n] * that[j][n];
            result[j] = sum + (data[w - 1] * that[j][w - 1] + vector_type(T(0)));
        }
        return result;
    }

    // The matrix times a column vector: row r of the matrix times v, in the
    // order of the product above (v a column of `that`), so m * v gives the
    // bits of column 0 of m * mat(v, ...).
    vector_type operator*(const vector_type& v) const
    {
        ensure<(w == h && w >= 2)> square;
        vector_type sum = data[0] * v[0];
        for (int n = 1; n < w - 1; n++)
            sum += data[n] * v[n];
        return sum + (data[w - 1] * v[w - 1] + vector_type(T(0)));
    }

    // Entry by entry, as the vectors compare (a NaN entry makes unequal).
    bool operator==(const my_type& that) const
    {
        for (int n = 0; n < w; n++)
            if (data[n] != that.data[n])
                return false;
        return true;
    }
    bool operator!=(const my_type& that) const { return !(*this == that); }

    // A vector would otherwise become a matrix of copies of itself, or both
    // sides pointers.
    bool operator==(const vector_type&) const = delete;
    bool operator!=(const vector_type&) const = delete;

    vector_type& operator[](int n) { return data[n]; }
    const vector_type& operator[](int n) const { return data[n]; }

    // The 16 entries column after column, ready for glUniformMatrix4fv.
    operator T*() { return &data[0][0]; }
    operator const T*() const { return &data[0][0]; }

    my_type transpose(void) const
    {
        my_type result;
        for (int y = 0; y < w; y++)
            for (int x = 0; x < h; x++)
                result[y][x] = data[x][y];
        return result;
    }

    // The adjugate over the determinant, in closed form: no pivoting and no
    // test of the determinant, so a singular matrix gives infinities and NaNs.
    // Worked a result column at a time: lane r of each vector below belongs
    // to result row r and does exactly the operations of that entry alone,
    // so the bits are those of sixteen scalar closed forms.
    my_type inverse(void) const
    {
        const my_type& m = *this;

        // Row k of m at the columns lo < mid < hi that lane r keeps (all but r).
        vector_type lo[4], mid[4], hi[4];
        for (int k = 0; k < 4; k++) {
            lo[k] = Tvec4<T>(m[1][k], m[0][k], m[0][k], m[0][k]);
            mid[k] = Tvec4<T>(m[2][k], m[2][k], m[1][k], m[1][k]);
            hi[k] = Tvec4<T>(m[3][k], m[3][k], m[3][k], m[2][k]);
        }

        // Column c of the result uses rows i < j < k, all but c.
        vector_type t0[6], t1[6], t2[6], t3[6];
        terms(t0, lo, mid, hi, 1, 2, 3);
        terms(t1, lo, mid, hi, 0, 2, 3);
        terms(t2, lo, mid, hi, 0, 1, 3);
        terms(t3, lo, mid, hi, 0, 1, 2);

        // The determinant: the full expansion over the 24 column permutations,
        // in one chain grouped by the column r of the row-3 factor. Each term
        // is a product of rows 0 to 2 that column 3 of the result uses, times
        // m[r][3]; within a group, (hi, mid, lo) comes first.
        const vector_type row3 = Tvec4<T>(m[0][3], m[1][3], m[2][3], m[3][3]);
        vector_type p[6];
        for (int n = 0; n < 6; n++)
            p[n] = t3[n] * row3;
        const T det =
            + p[1][0] - p[0][0] - p[2][0] + p[3][0] + p[4][0] - p[5][0]
            - p[1][1] + p[0][1] + p[2][1] - p[3][1] - p[4][1] + p[5][1]
            + p[1][2] - p[0][2] - p[2][2] + p[3][2] + p[4][2] - p[5][2]
            - p[1][3] + p[0][3] + p[2][3] - p[3][3] - p[4][3] + p[5][3];

        // Each cofactor's terms carry the sign (-1)^(c+r); one division per entry.
        const vector_type even = Tvec4<T>(1, -1, 1, -1), odd = Tvec4<T>(-1, 1, -1, 1);
        my_type result;
        result[0] = cofactors(t0, even) / vector_type(det);
        result[1] = cofactors(t1, odd) / vector_type(det);
        result[2] = cofactors(t2, even) / vector_type(det);
        result[3] = cofactors(t3, odd) / vector_type(det);
        return result;
    }

    static my_type identity()
    {
        ensure<(w == h)> square;
        my_type result(T(0));
        for (int i = 0; i < w; i++)
            result[i][i] = T(1);
        return result;
    }

    static int width(void) { return w; }
    static int height(void) { return h; }

protected:
    vector_type data[w];

    void assign(const matNM& that)
    {
        for (int n = 0; n < w; n++)
            data[n] = that.data[n];
    }

    // The six products of a cofactor, m[x][i] * m[y][j] * m[z][k] over the
    // orders (x, y, z) of lo, mid and hi: the two with z = lo, the positive
    // first, then z = mid, then z = hi.
    static void terms(vector_type* t, const vector_type* lo, const vector_type* mid,
                      const vector_type* hi, int i, int j, int k)
    {
        t[0] = mid[i] * hi[j] * lo[k];
        t[1] = hi[i] * mid[j] * lo[k];
        t[2] = hi[i] * lo[j] * mid[k];
        t[3] = lo[i] * hi[j] * mid[k];
        t[4] = mid[i] * lo[j] * hi[k];
        t[5] = lo[i] * mid[j] * hi[k];
    }

    // The cofactors themselves: the six terms signed and summed in order.
    static vector_type cofactors(const vector_type* t, const vector_type& sg)
    {
        return sg * t[0] - sg * t[1] + sg * t[2] - sg * t[3] - sg * t[4] + sg * t[5];
    }
};

template <typename T>
class Tmat4 : public matNM<T, 4, 4>
{
public:
    typedef matNM<T, 4, 4> base;
    typedef Tmat4<T> my_type;

    Tmat4() {}
    Tmat4(const my_type& that) = default;
    Tmat4& operator=(const my_type& that) = default;
    Tmat4(const base& that) : base(that) {}
    Tmat4(const vecN<T, 4>& v) : base(v) {}

    // Each argument is a column.
    Tmat4(const vecN<T, 4>& v0, const vecN<T, 4>& v1,
          const vecN<T, 4>& v2, const vecN<T, 4>& v3)
    {
        base::data[0] = v0;
        base::data[1] = v1;
        base::data[2] = v2;
        base::data[3] = v3;
    }
};

typedef Tmat4<float> mat4;

// ---------------------------------------------------------------- builders

template <typename T>
static inline Tmat4<T> translate(T x, T y, T z)
{
    return Tmat4<T>(Tvec4<T>(1, 0, 0, 0),
                    Tvec4<T>(0, 1, 0, 0),
                    Tvec4<T>(0, 0, 1, 0),
                    Tvec4<T>(x, y, z, 1));
}

template <typename T>
static inline Tmat4<T> translate(const vecN<T, 3>& v)
{
    return translate(v[0], v[1], v[2]);
}

template <typename T>
static inline Tmat4<T> scale(T x, T y, T z)
{
    return Tmat4<T>(Tvec4<T>(x, 0, 0, 0),
                    Tvec4<T>(0, y, 0, 0),
                    Tvec4<T>(0, 0, z, 0),
                    Tvec4<T>(0, 0, 0, 1));
}

// Counter-clockwise by angle degrees about (x, y, z) when the axis points at
// the viewer. The axis is used as given: a pure rotation needs a unit axis.
template <typename T>
static inline Tmat4<T> rotate(T angle, T x, T y, T z)
{
    Tmat4<T> result;

    const T x2 = x * x;
    const T y2 = y * y;
    const T z2 = z * z;
    const T rads = T(0.0174532924f) * angle;  // the float nearest pi/180
    const T c = cosf(rads);
    const T s = sinf(rads);
    const T omc = T(1) - c;

    result[0] = Tvec4<T>(x2 * omc + c, y * x * omc + z * s, x * z * omc - y * s, T(0));
    result[1] = Tvec4<T>(x * y * omc - z * s, y2 * omc + c, y * z * omc + x * s, T(0));
    result[2] = Tvec4<T>(x * z * omc + y * s, y * z * omc - x * s, z2 * omc + c, T(0));
    result[3] = Tvec4<T>(T(0), T(0), T(0), T(1));

    return result;
}

template <typename T>
static inline Tmat4<T> rotate(T angle, const vecN<T, 3>& v)
{
    return rotate<T>(angle, v[0], v[1], v[2]);
}

// World to eye space: the eye at the origin looking down -z, y up.
template <typename T>
static inline Tmat4<T> lookat(vecN<T, 3> eye, vecN<T, 3> center, vecN<T, 3> up)
{
    const Tvec3<T> f = normalize(center - eye);
    const Tvec3<T> upN = normalize(up);
    const Tvec3<T> s = normalize(cross(f, upN));
    const Tvec3<T> u = normalize(cross(s, f));
    const Tmat4<T> M = Tmat4<T>(Tvec4<T>(s[0], u[0], -f[0], T(0)),
                                Tvec4<T>(s[1], u[1], -f[1], T(0)),
                                Tvec4<T>(s[2], u[2], -f[2], T(0)),
                                Tvec4<T>(T(0), T(0), T(0), T(1)));

    return M * translate<T>(-eye);
}

// Maps x in left..right and y in bottom..top onto -1..1, and the eye-space
// depths z = -n onto -1 and z = -f onto +1. n and f may be negative.
static inline mat4 ortho(float left, float right, float bottom, float top, float n, float f)
{
    return mat4(vec4(2.0f / (right - left), 0.0f, 0.0f, 0.0f),
                vec4(0.0f, 2.0f / (top - bottom), 0.0f, 0.0f),
                vec4(0.0f, 0.0f, 2.0f / (n - f), 0.0f),
                vec4((left + right) / (left - right),
                     (bottom + top) / (bottom - top),
                     (n + f) / (n - f),
                     1.0f));
}

}  // namespace vmath

#endif  // VMATH_H
