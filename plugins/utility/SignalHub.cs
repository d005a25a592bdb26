using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.ExceptionServices;

// One process-wide registry of handlers keyed by their delegate type: a sender names the type and
// every handler registered under it gets the message's two arguments. Main thread only.
public class SignalHub
{
    static SignalHub s_Instance;

    // Registration order; each handler at most once (delegates are equal when they call the same
    // method on the same target).
    readonly Dictionary<Type, List<object>> m_Handlers = new Dictionary<Type, List<object>>();

    public static SignalHub Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new SignalHub();
            return s_Instance;
        }
    }

    public void AddListener(Type handlerType, object handler)
    {
        List<object> handlers;
        if (!m_Handlers.TryGetValue(handlerType, out handlers))
            m_Handlers.Add(handlerType, handlers = new List<object>());
        if (!handlers.Contains(handler))
            handlers.Add(handler);
    }

    public void RemoveListener(Type handlerType, object handler)
    {
        List<object> handlers;
        if (!m_Handlers.TryGetValue(handlerType, out handlers))
            return;
        handlers.Remove(handler);
        if (handlers.Count == 0)
            m_Handlers.Remove(handlerType);
    }

    public void AddListener<H>(H handler) where H : class
    {
        AddListener(typeof(H), handler);
    }

    public void RemoveListener<H>(H handler) where H : class
    {
        RemoveListener(typeof(H), handler);
    }

    public void Send<H>(object first, object second) where H : class
    {
        Send(typeof(H), first, second);
    }

    // Null handlers are dropped, then each handler is called in order through its type's Invoke.
    // An error in a handler ends the send and reaches the sender as it was raised; changing the
    // type's handlers from inside the send ends it with an error.
    public void Send(Type handlerType, object first, object second)
    {
        List<object> handlers;
        if (!m_Handlers.TryGetValue(handlerType, out handlers))
            return;
        handlers.RemoveAll(handler => handler == null);
        var arguments = new object[] { first, second };
        foreach (object handler in handlers)
        {
            MethodInfo invoke = handler.GetType().GetMethod("Invoke");
            if (invoke == null || invoke.GetParameters().Length != 2)
                throw new ArgumentException("the handler of type " + handlerType + " does not take two arguments");
            try
            {
                invoke.Invoke(handler, arguments);
            }
            catch (TargetInvocationException failure)
            {
                ExceptionDispatchInfo.Capture(failure.InnerException).Throw();
            }
        }
    }
}
