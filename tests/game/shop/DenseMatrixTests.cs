using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace ZentroTests
{
    public static class DenseMatrixTests
    {
        static string TracePath { get { return Path.Combine(GameDataFixture.Documents, DenseMatrix.TraceFile); } }

        static DenseMatrix Of(double[,] values)
        {
            var m = new DenseMatrix(values.GetLength(0), values.GetLength(1));
            for (int i = 0; i < m.Rows(); ++i)
                for (int j = 0; j < m.Columns(); ++j)
                    m.Set(i, j, values[i, j]);
            return m;
        }

        static void Equal(double[,] expected, DenseMatrix actual, double tolerance, string what)
        {
            Assert.AreEqual(expected.GetLength(0), actual.Rows(), what + ": rows");
            Assert.AreEqual(expected.GetLength(1), actual.Columns(), what + ": columns");
            for (int i = 0; i < actual.Rows(); ++i)
                for (int j = 0; j < actual.Columns(); ++j)
                    Assert.AreNear(expected[i, j], actual.Get(i, j), tolerance, what + " (" + i + ", " + j + ")");
        }

        // Random matrices whose diagonal is positive and outweighs the rest of its row: the pivot
        // rule (the greatest value) and partial pivoting (the greatest magnitude) pick the same rows.
        [Test]
        public static void InversesOfDiagonallyDominantMatricesMatchNumpy()
        {
            var random = new Random(51);
            var matrices = new List<DenseMatrix>();
            var text = new StringBuilder();
            for (int n = 1; n <= 7; ++n)
                for (int copy = 0; copy < 3; ++copy)
                {
                    var m = new DenseMatrix(n);
                    for (int i = 0; i < n; ++i)
                    {
                        double sum = 0;
                        for (int j = 0; j < n; ++j)
                            if (i != j)
                            {
                                m.Set(i, j, random.NextDouble() * 2 - 1);
                                sum += Math.Abs(m.Get(i, j));
                            }
                        m.Set(i, i, sum + 0.5 + random.NextDouble() * 3);
                    }
                    matrices.Add(m);
                    text.Append(n.ToString(CultureInfo.InvariantCulture)).Append(m.ToString());
                }
            string input = Path.GetTempFileName();
            File.WriteAllText(input, text.ToString());
            string script = @"
import sys, numpy
lines = open(sys.argv[1]).read().split('\n')
out, i = [], 0
while i < len(lines) and lines[i].strip():
    first = lines[i].split()
    n = int(first[0])
    rows = [first[1:]] + [lines[i + k].split() for k in range(1, n)]
    i += n
    a = numpy.array([[float(v) for v in row] for row in rows])
    out.append(' '.join(repr(float(v)) for v in numpy.linalg.inv(a).flatten()))
print('\n'.join(out))
";
            string[] expected;
            try
            {
                expected = ToolRunner.Python(script, input).Split('\n');
            }
            finally
            {
                File.Delete(input);
            }
            Assert.AreEqual(matrices.Count, expected.Length);
            for (int k = 0; k < matrices.Count; ++k)
            {
                DenseMatrix inverse = matrices[k].Inverse();
                string[] values = expected[k].Split(' ');
                int n = matrices[k].Rows();
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        Assert.AreNear(double.Parse(values[i * n + j], CultureInfo.InvariantCulture), inverse.Get(i, j), 1e-10,
                                       "matrix " + k + " (" + i + ", " + j + ")");
                DenseMatrix identity = matrices[k] * inverse;
                for (int i = 0; i < n; ++i)
                    Assert.AreNear(1.0, identity.Get(i, i), 1e-10);
            }
        }

        [Test]
        public static void SmallInversesAndTheSingularCases()
        {
            GameDataFixture.Fresh();
            Equal(new double[,] { { 0.5, 0 }, { 0, 0.25 } }, Of(new double[,] { { 2, 0 }, { 0, 4 } }).Inverse(), 0, "diag(2, 4)");
            Equal(new double[,] { { 0, 1 }, { 1, 0 } }, Of(new double[,] { { 0, 1 }, { 1, 0 } }).Inverse(), 0, "the exchange matrix");
            Assert.AreEqual(1, Of(new double[,] { { 0, 1 }, { 1, 0 } }).PivotRow(0));
            Assert.AreEqual(0, Of(new double[,] { { 3, 1 }, { 3, 0 } }).PivotRow(0), "the upper row keeps a tie");

            // The greatest value, not magnitude: below -1 the 0 wins and the pivot is 0.
            var minusIdentity = new DenseMatrix(2);
            minusIdentity.SetIdentity();
            Assert.AreEqual(1, (-minusIdentity).PivotRow(0));
            Assert.AreEqual(DenseMatrix.Singular, GameDataFixture.ErrorOf(() => (-minusIdentity).Inverse()));

            File.Delete(TracePath);
            Assert.AreEqual(DenseMatrix.NotSquare, GameDataFixture.ErrorOf(() => new DenseMatrix(2, 3).Inverse()));
            Assert.IsFalse(File.Exists(TracePath), "no trace for a matrix that is not square");

            // Singular in the second column: the first column's step is in the trace, which the
            // failure closed, and the next inverse writes its whole trace anew.
            DenseMatrix failing = Of(new double[,] { { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } });
            Assert.AreEqual(DenseMatrix.Singular, GameDataFixture.ErrorOf(() => failing.Inverse()));
            string unfinished = File.ReadAllText(TracePath);
            GameDataFixture.Contains(DenseMatrix.ReducedLabel, unfinished);
            Assert.IsFalse(unfinished.Contains(DenseMatrix.FinalCheckLabel), "unfinished");
            Of(new double[,] { { 2, 0 }, { 0, 4 } }).Inverse();
            string whole = File.ReadAllText(TracePath);
            GameDataFixture.Contains(DenseMatrix.CheckLabel, whole);
            GameDataFixture.Contains(DenseMatrix.FinalCheckLabel + "\n 1 0\n 0 1\n", whole);
        }

        [Test]
        public static void ArithmeticSizesAndSymmetry()
        {
            Assert.IsFalse(new DenseMatrix(2, 3).IsSymmetric());
            Assert.IsTrue(Of(new double[,] { { 1, 2 }, { 2, 1 } }).IsSymmetric());
            Assert.IsFalse(Of(new double[,] { { 1, 2 }, { 2.0000001, 1 } }).IsSymmetric());

            DenseMatrix a = Of(new double[,] { { 1, 2, 3 }, { 4, 5, 6 } });
            DenseMatrix b = a.Transpose();
            Equal(new double[,] { { 14, 32 }, { 32, 77 } }, a * b, 0, "2x3 times 3x2");
            Assert.AreEqual(DenseMatrix.ProductMismatch, GameDataFixture.ErrorOf(() => (a * a).Rows()));
            Assert.AreEqual(DenseMatrix.SizeMismatch, GameDataFixture.ErrorOf(() => (a + b).Rows()));
            Assert.AreEqual(DenseMatrix.SizeMismatch, GameDataFixture.ErrorOf(() => (a - b).Rows()));
            Equal(new double[,] { { 2, 4, 6 }, { 8, 10, 12 } }, a + a, 0, "sum");
            Equal(new double[,] { { 0, 0, 0 }, { 0, 0, 0 } }, a - (+a), 0, "difference");
            Equal(new double[,] { { -1, -2, -3 }, { -4, -5, -6 } }, -a, 0, "negated");
            Equal(new double[,] { { 1, 0 }, { 0, 2 } }, 4.0 / Of(new double[,] { { 4, 0 }, { 0, 2 } }), 0, "scalar over matrix");

            var rows = new DenseMatrix(2, 3);
            rows.Fill(1);
            rows.SwapRows(0, 1).ScaleRow(0, 3).AddScaledRow(1, 0, 2);
            Equal(new double[,] { { 3, 3, 3 }, { 7, 7, 7 } }, rows, 0, "row operations");
            rows.SetIdentity();
            Equal(new double[,] { { 1, 0, 0 }, { 0, 1, 0 } }, rows, 0, "identity of a 2x3");
            Assert.AreEqual(1.0, rows.FirstValue());
            Assert.Throws<IndexOutOfRangeException>(() => rows.Get(2, 0));
        }
    }
}
