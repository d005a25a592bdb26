using System;
using System.Collections.Generic;
using System.Net;
using System.Net.Sockets;
using System.Threading;
using ZentroEngine;

namespace QNetSdk
{
    // The socket half of the client. The socket's completions run on pool threads and do nothing but
    // socket calls, framing and queuing small event records; Update, on the main thread, takes the
    // events in order and turns them into the game's events. Only one receive is outstanding at a
    // time (each is begun by the completion of the one before), so the receive buffer, its fill
    // count and the header flag are touched by one thread at a time.
    //
    // Nothing received is lost: a packet that meets a full event queue stays at the start of the
    // receive buffer and no new receive is begun until Update has emptied the queue; the
    // connection's own events (connected, failed, closed) that meet a full queue wait in a short list
    // behind it.
    public partial class SocketClient
    {
        byte[] m_ReceiveBuffer = new byte[KitSettings.ReceiveBufferLength];
        readonly RingQueue<SocketEvent> m_Events = new RingQueue<SocketEvent>(KitSettings.EventQueueCapacity);
        readonly List<SocketEvent> m_LateEvents = new List<SocketEvent>();
        readonly object m_QueueLock = new object();
        volatile Socket m_Socket;
        string m_Remote = "";
        int m_FillCount;
        bool m_HeaderEnciphered = true;
        bool m_ReceivePaused;
        float m_HeartbeatAccumulator;
        bool m_TimeoutRaised;
        // Engine real time of the last Update; the first one has none before it.
        double m_LastUpdateAt = double.NegativeInfinity;
        // Main thread: the connect's completion has been handled. The pool thread makes the state
        // Connected just before it queues the event, so the state alone would let an Update in
        // between send a heartbeat and count silence from the client's start, not the connection's.
        bool m_ConnectionHandled;
        // Sends begun and not yet completed; a disconnect waits for them.
        int m_SendsInFlight;
        readonly object m_SendLock = new object();
        // A connect or receive begun whose completion has not yet returned; the quit waits for it.
        int m_CompletionsPending;

        public bool IsConnected
        {
            get
            {
                Socket socket = m_Socket;
                return socket != null && socket.Connected;
            }
        }

        // Begins connecting to a numeric IPv4 address; only while Idle. The address and port are
        // checked before anything changes: a bad one raises an error and leaves the client Idle
        // without a socket.
        public void Connect(string host, int port)
        {
            if (m_State != ConnectionState.Idle)
                return;
            if (host == null)
                throw new ArgumentNullException("host");
            IPAddress address;
            if (!IPAddress.TryParse(host, out address) || address.AddressFamily != AddressFamily.InterNetwork)
                throw new FormatException("The server address '" + host + "' is not a numeric IPv4 address");
            if (port < IPEndPoint.MinPort || port > IPEndPoint.MaxPort)
                throw new ArgumentOutOfRangeException("port", "The server port " + port + " is outside 0 to 65535");
            var endPoint = new IPEndPoint(address, port);
            m_Remote = host + ":" + port;
            // A client connected again frames the new stream from its start (its heartbeat stays off:
            // only the client's start turns it on, and the game makes a new client instead).
            m_FillCount = 0;
            m_HeaderEnciphered = true;
            m_ConnectionHandled = false;
            LoggedIn = false;
            EndCause = null;
            m_State = ConnectionState.Connecting;
            var socket = new Socket(AddressFamily.InterNetwork, SocketType.Stream, ProtocolType.Tcp);
            m_Socket = socket;
            Interlocked.Increment(ref m_CompletionsPending);
            try
            {
                socket.BeginConnect(endPoint, OnConnected, socket);
            }
            catch (Exception error)
            {
                Interlocked.Decrement(ref m_CompletionsPending);
                Enqueue(new SocketEvent(SocketEventKind.ConnectFailed, null, "Connecting to " + m_Remote + " failed: " + error.Message,
                                        "failed to connect: " + error.Message));
            }
        }

        public void Disconnect()
        {
            ConnectionState state = m_State;
            Socket socket = m_Socket;
            if (state == ConnectionState.Idle)
                return;
            if (state == ConnectionState.Disconnecting || socket == null)
            {
                // A disconnect whose beginning failed has no completion: this one ends it.
                m_Socket = null;
                m_Started = false;
                m_State = ConnectionState.Idle;
                CloseQuietly(socket);
                return;
            }
            m_State = ConnectionState.Disconnecting;
            try
            {
                BeginClose(socket, OnDisconnected);
            }
            catch (Exception error)
            {
                Debug.Log("Disconnecting from " + m_Remote + " failed: " + error.Message);
            }
        }

        // The asynchronous disconnect: the socket is closed on a pool thread, whose completion
        // follows. (The runtime's own asynchronous disconnect does not always complete once the
        // socket is shut down; the socket is never used again, a new connection makes a new one.)
        // The game's disconnect first lets the sends already begun leave, and then shuts the
        // connection down both ways: the runtime writes a begun send later, on a thread of its own,
        // and a shut-down socket would drop it (a message sent in the frame that leaves).
        static void BeginClose(Socket socket, WaitCallback completion)
        {
            if (!ThreadPool.QueueUserWorkItem(completion, socket))
                throw new InvalidOperationException("the thread pool took no work");
        }

        public void Send(NetRequest request)
        {
            if (request == null || request.Packet == null)
                return;
            PacketBuffer packet = request.Packet;
            if (m_EncryptionOn)
            {
                ulong block;
                packet.Position = 0;
                packet.ReadUInt64(out block);
                m_Cipher.EncryptBlock(ref block);
                packet.Position = 0;
                packet.WriteUInt64(block);
            }
            SendRaw(packet);
        }

        public void SendRaw(PacketBuffer packet)
        {
            if (packet == null)
                return;
            Socket socket = m_Socket;
            if (m_State != ConnectionState.Connected || socket == null)
            {
                Debug.Log("Not sending a packet of " + packet.Length + " bytes: the connection to the server is " + m_State);
                return;
            }
            lock (m_SendLock)
                ++m_SendsInFlight;
            try
            {
                socket.BeginSend(packet.Data, 0, packet.Length, SocketFlags.None, OnSent, socket);
            }
            catch (Exception)
            {
                // A send that cannot begin is dropped; a broken connection shows in the receive.
                SendDone();
            }
        }

        void SendDone()
        {
            lock (m_SendLock)
            {
                if (--m_SendsInFlight == 0)
                    Monitor.PulseAll(m_SendLock);
            }
        }

        // Pool thread: waits, at most the kit's bound, for the sends in flight to complete.
        void WaitForSends()
        {
            var watch = System.Diagnostics.Stopwatch.StartNew();
            int limit = (int)(KitSettings.DisconnectSendWait * 1000.0f);
            lock (m_SendLock)
            {
                while (m_SendsInFlight > 0)
                {
                    int left = limit - (int)watch.ElapsedMilliseconds;
                    if (left <= 0)
                        return;
                    Monitor.Wait(m_SendLock, left);
                }
            }
        }

        // The length of the complete packet at the start of the buffer, 0 when more bytes are needed,
        // -1 when the stream cannot be framed (a length outside 10 to 4096: one below the header's
        // own length would never frame and would be deciphered again and again). With the cipher on,
        // a header is deciphered in place once, when its first 10 bytes are there.
        public virtual int GetPacketLength(ref byte[] buffer, int fillCount)
        {
            if (fillCount < KitSettings.HeaderLength)
                return 0;
            if (m_EncryptionOn && m_HeaderEnciphered)
            {
                ulong block = 0;
                for (int i = 0; i < 8; ++i)
                    block = (block << 8) | buffer[i];
                m_Cipher.DecryptBlock(ref block);
                for (int i = 7; i >= 0; --i)
                {
                    buffer[i] = (byte)block;
                    block >>= 8;
                }
            }
            int length = (buffer[0] << 8) | buffer[1];
            if (length > KitSettings.MaxPacketLength || length < KitSettings.HeaderLength)
                return -1;
            if (fillCount < length)
            {
                if (m_EncryptionOn)
                    m_HeaderEnciphered = false;
                return 0;
            }
            if (m_EncryptionOn)
                m_HeaderEnciphered = true;
            return length;
        }

        // The per-frame step: the socket's events in order of arrival, then the heartbeat and the
        // inactivity watch. An error raised by a handler or a message leaves Update at once; the
        // events still queued are handled by the next Update.
        public void Update(float deltaTime)
        {
            // Read before the events are handled: the silence is measured up to this moment, and a
            // stop of the process inside this Update (after the events, before the watch) is not
            // counted as the server's.
            double now = Time.realtimeSinceStartupAsDouble;
            SkipOwnStall(now);
            SocketEvent socketEvent;
            while (TryDequeue(out socketEvent))
                Handle(socketEvent);
            ResumeReceiveWhenDrained();

            if (!m_Started || m_State != ConnectionState.Connected || !m_ConnectionHandled)
                return;
            m_HeartbeatAccumulator += deltaTime;
            if (m_HeartbeatAccumulator >= KitSettings.HeartbeatPeriod)
            {
                Send(new ControlRequest1());
                if (m_Latency != null)
                    m_Latency.MarkPing();
                m_HeartbeatAccumulator = 0.0f;
            }
            double elapsed = now - m_LastActivity;
            if (elapsed > KitSettings.TimeoutThreshold && !m_TimeoutRaised)
            {
                m_TimeoutRaised = true;
                NoteEnd("timed out after " + ((int)elapsed).ToString(System.Globalization.CultureInfo.InvariantCulture) +
                        " s without a heartbeat reply");
                m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.ConnectionTimeout, null);
                return;
            }
            if (elapsed > KitSettings.LagThreshold && !m_LagWarningRaised)
            {
                m_LagWarningRaised = true;
                m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.LagWarning, null);
            }
        }

        // A frame that comes more than the stall gap after the one before: this client did not run
        // in between (its process stopped, its device suspended). The server's replies to it may
        // still wait in the socket for the pool thread, which runs again only now, so that time is
        // not the server's silence: the silence counts on from where it stood when the client
        // stopped.
        void SkipOwnStall(double now)
        {
            double gap = now - m_LastUpdateAt;
            m_LastUpdateAt = now;
            if (gap > KitSettings.StallGap && !double.IsInfinity(gap))
                m_LastActivity = Math.Min(m_LastActivity + gap, now);
        }

        void Handle(SocketEvent socketEvent)
        {
            if (socketEvent.Note != null)
            {
                if (socketEvent.Kind == SocketEventKind.ConnectionLost || socketEvent.Kind == SocketEventKind.ConnectFailed)
                    Debug.LogWarning(socketEvent.Note);
                else
                    Debug.Log(socketEvent.Note);
            }
            switch (socketEvent.Kind)
            {
                case SocketEventKind.Connected:
                    // Silence is measured from here: a slow way to the connection is not the server's.
                    m_LastActivity = Time.realtimeSinceStartupAsDouble;
                    m_HeartbeatAccumulator = 0.0f;
                    m_ConnectionHandled = true;
                    RaiseConnected();
                    break;
                case SocketEventKind.Packet:
                    ProcessPacket(socketEvent.Packet);
                    break;
                case SocketEventKind.ConnectFailed:
                    NoteEnd(socketEvent.Cause ?? "failed to connect");
                    RaiseConnectFailed();
                    break;
                case SocketEventKind.Disconnected:
                    NoteEnd("was closed by this client");
                    RaiseDisconnected();
                    break;
                case SocketEventKind.ConnectionLost:
                    if (m_State == ConnectionState.Connected)
                        NoteEnd(socketEvent.Cause ?? "was lost");
                    HandleConnectionLost();
                    break;
                case SocketEventKind.LostSocketClosed:
                    RaiseConnectionLost();
                    break;
            }
        }

        void HandleConnectionLost()
        {
            Socket socket = m_Socket;
            if (m_State != ConnectionState.Connected || socket == null)
                return;
            m_State = ConnectionState.Disconnecting;
            try
            {
                BeginClose(socket, OnLostDisconnected);
            }
            catch (Exception error)
            {
                Debug.Log("Closing the lost connection to " + m_Remote + " failed: " + error.Message);
            }
        }

        // Pool thread: the connect's completion.
        void OnConnected(IAsyncResult result)
        {
            try
            {
                HandleConnected(result);
            }
            finally
            {
                Interlocked.Decrement(ref m_CompletionsPending);
            }
        }

        void HandleConnected(IAsyncResult result)
        {
            if (m_State != ConnectionState.Connecting)
                return;
            var socket = (Socket)result.AsyncState;
            try
            {
                socket.EndConnect(result);
            }
            catch (Exception error)
            {
                // The client stays Connecting with its socket until the game disconnects.
                Enqueue(new SocketEvent(SocketEventKind.ConnectFailed, null, "Connecting to " + m_Remote + " failed: " + error.Message,
                                        "failed to connect: " + error.Message));
                return;
            }
            m_State = ConnectionState.Connected;
            // Queued before the first receive begins, so that no packet can come before it.
            Enqueue(new SocketEvent(SocketEventKind.Connected, null, null));
            try
            {
                BeginReceive(socket);
            }
            catch (Exception error)
            {
                Enqueue(new SocketEvent(SocketEventKind.ConnectionLost, null, "Receiving from " + m_Remote + " failed: " + error.Message,
                                        "failed in a receive: " + error.Message));
            }
        }

        void BeginReceive(Socket socket)
        {
            Interlocked.Increment(ref m_CompletionsPending);
            try
            {
                socket.BeginReceive(m_ReceiveBuffer, m_FillCount, m_ReceiveBuffer.Length - m_FillCount, SocketFlags.None, OnReceived, socket);
            }
            catch (Exception)
            {
                Interlocked.Decrement(ref m_CompletionsPending);
                throw;
            }
        }

        // Pool thread: a receive's completion (the next receive, when one begins, is counted before
        // this one is done).
        void OnReceived(IAsyncResult result)
        {
            try
            {
                HandleReceived(result);
            }
            finally
            {
                Interlocked.Decrement(ref m_CompletionsPending);
            }
        }

        void HandleReceived(IAsyncResult result)
        {
            var socket = (Socket)result.AsyncState;
            if (m_State != ConnectionState.Connected || !socket.Connected)
                return;
            try
            {
                int received = socket.EndReceive(result);
                if (received <= 0)
                {
                    string inside = m_FillCount == 0 ? null : "inside a packet, " + m_FillCount + " bytes of it received";
                    string note = inside == null ? null : "The server at " + m_Remote + " closed the connection " + inside;
                    Enqueue(new SocketEvent(SocketEventKind.ConnectionLost, null, note,
                                            "was closed by the server" + (inside == null ? "" : " " + inside)));
                    return;
                }
                m_FillCount += received;
            }
            catch (Exception error)
            {
                var socketError = error as SocketException;
                string cause = socketError != null && socketError.SocketErrorCode == SocketError.ConnectionReset
                    ? "was reset by the server" : "failed in a receive: " + error.Message;
                Enqueue(new SocketEvent(SocketEventKind.ConnectionLost, null, null, cause));
                return;
            }
            FrameAndReceive(socket);
        }

        // Cuts the complete packets off the buffer's start and queues them, then begins the next
        // receive. A packet the full queue refuses stays where it is (its header in clear) and
        // receiving rests until Update has emptied the queue.
        void FrameAndReceive(Socket socket)
        {
            try
            {
                while (true)
                {
                    int length = GetPacketLength(ref m_ReceiveBuffer, m_FillCount);
                    if (length > 0)
                    {
                        var packet = new SocketEvent(SocketEventKind.Packet, new PacketBuffer(m_ReceiveBuffer, length, true), null);
                        if (!TryEnqueuePacket(packet))
                            return;
                        m_FillCount -= length;
                        Buffer.BlockCopy(m_ReceiveBuffer, length, m_ReceiveBuffer, 0, m_FillCount);
                        continue;
                    }
                    if (length == 0)
                    {
                        BeginReceive(socket);
                        return;
                    }
                    int announced = (m_ReceiveBuffer[0] << 8) | m_ReceiveBuffer[1];
                    Enqueue(new SocketEvent(SocketEventKind.ConnectionLost, null,
                                            "The server at " + m_Remote + " sent a packet length of " + announced + " (" +
                                            KitSettings.HeaderLength + " to " + KitSettings.MaxPacketLength + " bytes): the connection is closed",
                                            "broke on a packet length of " + announced + " from the server"));
                    return;
                }
            }
            catch (Exception error)
            {
                Enqueue(new SocketEvent(SocketEventKind.ConnectionLost, null, "Receiving from " + m_Remote + " failed: " + error.Message,
                                        "failed in a receive: " + error.Message));
            }
        }

        // Main thread, after Update has emptied the queue: a receive that rested for room goes on,
        // on a pool thread like any receive.
        void ResumeReceiveWhenDrained()
        {
            lock (m_QueueLock)
            {
                if (!m_ReceivePaused || m_Events.Count != 0 || m_LateEvents.Count != 0)
                    return;
                m_ReceivePaused = false;
            }
            Socket socket = m_Socket;
            if (socket == null)
                return;
            ThreadPool.QueueUserWorkItem(state =>
            {
                if (m_State == ConnectionState.Connected)
                    FrameAndReceive(socket);
            });
        }

        // Pool thread: the completion of the game's Disconnect.
        void OnDisconnected(object state)
        {
            var socket = (Socket)state;
            WaitForSends();
            try
            {
                if (socket.Connected)
                    socket.Shutdown(SocketShutdown.Both);
            }
            catch (Exception)
            {
            }
            CloseQuietly(socket);
            // A second Disconnect has ended this connection already, without an event.
            if (m_Socket != socket)
                return;
            // The client is Idle before the game hears of it, so that its handler may connect again.
            m_Socket = null;
            m_Started = false;
            m_State = ConnectionState.Idle;
            Enqueue(new SocketEvent(SocketEventKind.Disconnected, null, null));
        }

        // Pool thread: the completion of the disconnect that follows a lost connection.
        void OnLostDisconnected(object state)
        {
            var socket = (Socket)state;
            CloseQuietly(socket);
            if (m_Socket != socket)
                return;
            m_Socket = null;
            m_Started = false;
            m_State = ConnectionState.Idle;
            Enqueue(new SocketEvent(SocketEventKind.LostSocketClosed, null, "The lost connection to " + m_Remote + " is closed"));
        }

        // Pool thread: a send's completion.
        void OnSent(IAsyncResult result)
        {
            try
            {
                if (m_State != ConnectionState.Disconnecting)
                    ((Socket)result.AsyncState).EndSend(result);
            }
            catch (Exception error)
            {
                Enqueue(new SocketEvent(SocketEventKind.LogLine, null, "Sending to " + m_Remote + " failed: " + error.Message));
            }
            finally
            {
                SendDone();
            }
        }

        // Main thread, when the application quits: the socket is closed at once, nothing is sent or
        // received after it, and the quit waits, at most WAIT milliseconds, until the closed
        // socket's completions and sends have returned. The runtime's shut-down stops its threads
        // right after the quit's messages; a socket still open then has its I/O thread hand a
        // completion to the thread pool while the thread is being stopped, which aborted the
        // player (an assertion in the runtime's thread code, exit by SIGABRT).
        public void CloseAtQuit(int wait)
        {
            Socket socket = m_Socket;
            m_Socket = null;
            m_Started = false;
            m_State = ConnectionState.Idle;
            CloseQuietly(socket);
            DateTime deadline = DateTime.UtcNow.AddMilliseconds(wait);
            while (InFlight() > 0 && DateTime.UtcNow < deadline)
                Thread.Sleep(1);
            if (socket != null)
                Debug.Log("The connection to " + m_Remote + " is closed at the quit" + (InFlight() > 0 ? ", with completions still pending" : ""));
        }

        // Completions and sends begun and not yet returned.
        public int InFlight()
        {
            lock (m_SendLock)
                return Thread.VolatileRead(ref m_CompletionsPending) + m_SendsInFlight;
        }

        static void CloseQuietly(Socket socket)
        {
            if (socket == null)
                return;
            try
            {
                socket.Close();
            }
            catch (Exception)
            {
            }
        }

        // A connection event: never refused; behind the queue when it is full.
        void Enqueue(SocketEvent socketEvent)
        {
            lock (m_QueueLock)
            {
                if (m_LateEvents.Count == 0 && m_Events.TryEnqueue(socketEvent))
                    return;
                m_LateEvents.Add(socketEvent);
            }
        }

        // A received packet: refused when the queue is full (or connection events wait behind it),
        // and then receiving rests until Update has emptied the queue. The refused packet stays at the
        // buffer's start with its header in clear; that is recorded before the rest can be resumed.
        bool TryEnqueuePacket(SocketEvent socketEvent)
        {
            lock (m_QueueLock)
            {
                if (m_LateEvents.Count == 0 && m_Events.TryEnqueue(socketEvent))
                    return true;
                if (m_EncryptionOn)
                    m_HeaderEnciphered = false;
                m_ReceivePaused = true;
                return false;
            }
        }

        bool TryDequeue(out SocketEvent socketEvent)
        {
            lock (m_QueueLock)
            {
                if (m_Events.TryDequeue(out socketEvent))
                    return true;
                if (m_LateEvents.Count == 0)
                    return false;
                socketEvent = m_LateEvents[0];
                m_LateEvents.RemoveAt(0);
                return true;
            }
        }

        // Events waiting for Update; for tests and diagnostics.
        public int PendingEvents
        {
            get
            {
                lock (m_QueueLock)
                    return m_Events.Count + m_LateEvents.Count;
            }
        }
    }
}
