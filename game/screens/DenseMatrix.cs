using System;
using System.Globalization;
using System.IO;
using System.Text;

public class DenseMatrixException : Exception
{
    public DenseMatrixException(string message) : base(message) { }
}

// A general matrix of doubles with elementary row operations, a Gauss-Jordan inverse that writes
// its steps to a trace file in the Documents folder, and the usual operators; every operator
// result is a new matrix.
public class DenseMatrix
{
    public const string TraceFile = "matrix_trace.txt";
    public const string ReducedLabel = "Reduced:";
    public const string InverseLabel = "Inverse:";
    public const string CheckLabel = "Check after elimination:";
    public const string FinalCheckLabel = "Final check:";
    public const string Separator = " ";
    public const string RowEnd = "\n";
    public const string SizeMismatch = "DenseMatrix: the matrices differ in size";
    public const string ProductMismatch = "DenseMatrix: the left matrix's columns differ from the right matrix's rows";
    public const string NotSquare = "DenseMatrix: only a square matrix has an inverse";
    public const string Singular = "DenseMatrix: the matrix is singular";

    double[,] values;

    public DenseMatrix(int n) : this(n, n) { }

    public DenseMatrix(int rows, int columns)
    {
        values = new double[rows, columns];
    }

    public DenseMatrix(DenseMatrix other)
    {
        values = (double[,])other.values.Clone();
    }

    public int Rows() { return values.GetLength(0); }
    public int Columns() { return values.GetLength(1); }
    public double Get(int i, int j) { return values[i, j]; }
    public void Set(int i, int j, double value) { values[i, j] = value; }
    public double FirstValue() { return values[0, 0]; }
    public bool IsSquare() { return Rows() == Columns(); }

    public void SetIdentity()
    {
        for (int i = 0; i < Rows(); ++i)
            for (int j = 0; j < Columns(); ++j)
                values[i, j] = i == j ? 1 : 0;
    }

    public void Fill(double value)
    {
        for (int i = 0; i < Rows(); ++i)
            for (int j = 0; j < Columns(); ++j)
                values[i, j] = value;
    }

    public DenseMatrix SwapRows(int a, int b)
    {
        for (int j = 0; j < Columns(); ++j)
        {
            double kept = values[a, j];
            values[a, j] = values[b, j];
            values[b, j] = kept;
        }
        return this;
    }

    public DenseMatrix ScaleRow(int r, double factor)
    {
        for (int j = 0; j < Columns(); ++j)
            values[r, j] *= factor;
        return this;
    }

    public DenseMatrix AddScaledRow(int target, int source, double factor)
    {
        for (int j = 0; j < Columns(); ++j)
            values[target, j] += values[source, j] * factor;
        return this;
    }

    public DenseMatrix Transpose()
    {
        var result = new DenseMatrix(Columns(), Rows());
        for (int i = 0; i < Rows(); ++i)
            for (int j = 0; j < Columns(); ++j)
                result.values[j, i] = values[i, j];
        return result;
    }

    // The row from the column's own down whose value in the column is greatest: the greatest value,
    // not the greatest magnitude (so a 0 below a negative diagonal wins); the upper row keeps a tie.
    public int PivotRow(int c)
    {
        int best = c;
        for (int r = c + 1; r < Rows(); ++r)
            if (values[r, c] > values[best, c])
                best = r;
        return best;
    }

    public bool IsSymmetric()
    {
        if (!IsSquare())
            return false;
        for (int i = 0; i < Rows(); ++i)
            for (int j = i + 1; j < Columns(); ++j)
                if (values[i, j] != values[j, i])
                    return false;
        return true;
    }

    public override string ToString()
    {
        var text = new StringBuilder();
        for (int i = 0; i < Rows(); ++i)
        {
            for (int j = 0; j < Columns(); ++j)
                text.Append(Separator).Append(values[i, j].ToString("R", CultureInfo.InvariantCulture));
            text.Append(RowEnd);
        }
        return text.ToString();
    }

    static string TracePath() { return Path.Combine(DocumentsStore.GetDocumentsPath(), TraceFile); }

    // Gauss-Jordan elimination with the pivot rule above. The trace file is made anew; a singular
    // matrix leaves it unfinished but closed, so the next inverse can write it again.
    public DenseMatrix Inverse()
    {
        if (!IsSquare())
            throw new DenseMatrixException(NotSquare);
        int n = Rows();
        using (var trace = new StreamWriter(TracePath(), false, new UTF8Encoding(false)))
        {
            var a = new DenseMatrix(this);
            var r = new DenseMatrix(n);
            r.SetIdentity();
            for (int c = 0; c < n; ++c)
            {
                int p = a.PivotRow(c);
                if (a.values[p, c] == 0.0)
                    throw new DenseMatrixException(Singular);
                if (p != c)
                {
                    a.SwapRows(c, p);
                    r.SwapRows(c, p);
                }
                double f = 1 / a.values[c, c];
                r.ScaleRow(c, f);
                a.ScaleRow(c, f);
                for (int row = c + 1; row < n; ++row)
                {
                    double g = -a.values[row, c] / a.values[c, c];
                    a.AddScaledRow(row, c, g);
                    r.AddScaledRow(row, c, g);
                }
                trace.Write(ReducedLabel + RowEnd + a + InverseLabel + RowEnd + r);
            }
            trace.Write(CheckLabel + RowEnd + (this * r));
            for (int c = n - 1; c >= 1; --c)
                for (int row = c - 1; row >= 0; --row)
                {
                    double g = -a.values[row, c] / a.values[c, c];
                    a.AddScaledRow(row, c, g);
                    r.AddScaledRow(row, c, g);
                }
            trace.Write(ReducedLabel + RowEnd + a + InverseLabel + RowEnd + r + FinalCheckLabel + RowEnd + (this * r));
            return r;
        }
    }

    static DenseMatrix Elementwise(DenseMatrix a, DenseMatrix b, double sign)
    {
        if (a.Rows() != b.Rows() || a.Columns() != b.Columns())
            throw new DenseMatrixException(SizeMismatch);
        var result = new DenseMatrix(a);
        for (int i = 0; i < a.Rows(); ++i)
            for (int j = 0; j < a.Columns(); ++j)
                result.values[i, j] += sign * b.values[i, j];
        return result;
    }

    public static DenseMatrix operator +(DenseMatrix a, DenseMatrix b) { return Elementwise(a, b, 1); }
    public static DenseMatrix operator -(DenseMatrix a, DenseMatrix b) { return Elementwise(a, b, -1); }

    public static DenseMatrix operator *(DenseMatrix a, DenseMatrix b)
    {
        if (a.Columns() != b.Rows())
            throw new DenseMatrixException(ProductMismatch);
        var result = new DenseMatrix(a.Rows(), b.Columns());
        for (int i = 0; i < a.Rows(); ++i)
            for (int j = 0; j < b.Columns(); ++j)
            {
                double sum = 0.0;
                for (int k = 0; k < a.Columns(); ++k)
                    sum += a.values[i, k] * b.values[k, j];
                result.values[i, j] = sum;
            }
        return result;
    }

    public static DenseMatrix operator /(DenseMatrix a, DenseMatrix b) { return a * b.Inverse(); }
    public static DenseMatrix operator +(DenseMatrix m) { return new DenseMatrix(m); }
    public static DenseMatrix operator -(DenseMatrix m) { return -1.0 * m; }

    public static DenseMatrix operator *(double s, DenseMatrix m)
    {
        var result = new DenseMatrix(m);
        for (int i = 0; i < m.Rows(); ++i)
            for (int j = 0; j < m.Columns(); ++j)
                result.values[i, j] *= s;
        return result;
    }

    public static DenseMatrix operator /(double s, DenseMatrix m) { return s * m.Inverse(); }
}
