using System;

// The small test framework of the managed tests: a [Test] attribute on public static methods and
// the assertions they use. A failed assertion throws AssertionException; the host reports the
// exception's text (message and stack trace) as the failure.
namespace ZentroTests
{
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TestAttribute : Attribute
    {
    }

    public sealed class AssertionException : Exception
    {
        public AssertionException(string message) : base(message)
        {
        }
    }

    public static class Assert
    {
        static string With(string message, string text)
        {
            return message == null ? text : message + ": " + text;
        }

        static string Show(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            if (value is float)
                return ((float)value).ToString("R");
            if (value is double)
                return ((double)value).ToString("R");
            return value.ToString();
        }

        public static void Fail(string message)
        {
            throw new AssertionException(message);
        }

        public static void AreEqual(object expected, object actual, string message = null)
        {
            if (!object.Equals(expected, actual))
                Fail(With(message, "expected " + Show(expected) + ", got " + Show(actual)));
        }

        public static void AreNotEqual(object unexpected, object actual, string message = null)
        {
            if (object.Equals(unexpected, actual))
                Fail(With(message, "expected anything but " + Show(unexpected)));
        }

        // NaN is near NaN; infinities only to themselves.
        public static void AreNear(double expected, double actual, double tolerance, string message = null)
        {
            if (double.IsNaN(expected) && double.IsNaN(actual))
                return;
            if (expected == actual)
                return;
            if (!(Math.Abs(expected - actual) <= tolerance))
                Fail(With(message, "expected " + Show(expected) + " within " + Show(tolerance) + ", got " + Show(actual)));
        }

        public static void IsTrue(bool condition, string message = null)
        {
            if (!condition)
                Fail(With(message, "expected true"));
        }

        public static void IsFalse(bool condition, string message = null)
        {
            if (condition)
                Fail(With(message, "expected false"));
        }

        // A plain reference test: an engine object whose native object is gone is not null here.
        public static void IsNull(object value, string message = null)
        {
            if (!object.ReferenceEquals(value, null))
                Fail(With(message, "expected null, got " + Show(value)));
        }

        public static void IsNotNull(object value, string message = null)
        {
            if (object.ReferenceEquals(value, null))
                Fail(With(message, "expected a value, got null"));
        }

        public static void AreSame(object expected, object actual, string message = null)
        {
            if (!object.ReferenceEquals(expected, actual))
                Fail(With(message, "expected the same object as " + Show(expected) + ", got " + Show(actual)));
        }

        public static T Throws<T>(Action action, string message = null) where T : Exception
        {
            try
            {
                action();
            }
            // A failed assertion inside the action is the test's failure, not the exception asked for.
            catch (AssertionException) when (typeof(T) != typeof(AssertionException))
            {
                throw;
            }
            catch (T expected)
            {
                return expected;
            }
            catch (Exception other)
            {
                Fail(With(message, "expected " + typeof(T).FullName + ", got " + other.GetType().FullName + ": " + other.Message));
            }
            Fail(With(message, "expected " + typeof(T).FullName + ", nothing was thrown"));
            return null;
        }
    }
}
