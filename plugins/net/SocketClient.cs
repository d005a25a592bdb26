using ZentroEngine;

namespace QNetSdk
{
    // The connection to the game server. This file holds the client's state on the main thread:
    // the dispatcher, the latency monitor, the own user and the joined room, the header cipher, and
    // the handling of packets and connection events; SocketClientTransport.cs holds the socket, the
    // framing of received bytes and the event queue that hands them to the main thread.
    public partial class SocketClient
    {
        BlowfishCipher m_Cipher;
        EventDispatcher m_Dispatcher;
        NetRoom m_CurrentRoom;
        QNetUser m_MyUser;
        LatencyMonitor m_Latency;
        bool m_EncryptionOn = true;
        // Written by the socket callbacks and the main thread; one word, read and written whole.
        volatile ConnectionState m_State = ConnectionState.Idle;
        double m_LastActivity;
        volatile bool m_Started;
        bool m_LagWarningRaised;

        public SocketClient()
        {
            Start();
        }

        public void Start()
        {
            if (m_Dispatcher == null)
                m_Dispatcher = new EventDispatcher(this);
            if (m_Latency == null)
                m_Latency = new LatencyMonitor(this);
            m_Started = true;
            m_LastActivity = Time.realtimeSinceStartupAsDouble;
            string key = CipherKeySource.GetKey();
            if (!string.IsNullOrEmpty(key))
            {
                m_EncryptionOn = true;
                m_Cipher = new BlowfishCipher(key);
            }
            else
            {
                m_EncryptionOn = false;
                m_Cipher = null;
            }
        }

        public ConnectionState State
        {
            get { return m_State; }
        }

        public virtual EventDispatcher Dispatcher
        {
            get { return m_Dispatcher; }
        }

        public NetRoom CurrentRoom
        {
            get { return m_CurrentRoom; }
            set { m_CurrentRoom = value; }
        }

        public QNetUser MyUser
        {
            get { return m_MyUser; }
            set { m_MyUser = value; }
        }

        // What ended the last connection, in words that follow "the connection" ("was closed by the
        // server", "was reset by the server", "timed out after 30 s without a heartbeat reply"), once
        // the client has reported its end (995 to 998); null before. A new connection clears it.
        public string EndCause { get; private set; }

        // Whether the server has accepted a login on this connection; a new connection clears it.
        public bool LoggedIn { get; internal set; }

        public LatencyMonitor Latency
        {
            get { return m_Latency; }
        }

        public bool EncryptionOn
        {
            get { return m_EncryptionOn; }
        }

        // Engine real time of the last sign of life from the server, in seconds.
        public double LastActivity
        {
            get { return m_LastActivity; }
        }

        internal BlowfishCipher Cipher
        {
            get { return m_Cipher; }
        }

        public bool Started
        {
            get { return m_Started; }
        }

        public virtual void AddControlHandler(ControlEventId id, NetEventHandler handler)
        {
            m_Dispatcher.AddControlHandler(id, handler);
        }

        public virtual void AddServiceHandler(ServiceMessageId id, NetEventHandler handler)
        {
            m_Dispatcher.AddServiceHandler(id, handler);
        }

        public void RemoveControlHandler(ControlEventId id, NetEventHandler handler)
        {
            m_Dispatcher.RemoveControlHandler(id, handler);
        }

        public void RemoveServiceHandler(ServiceMessageId id, NetEventHandler handler)
        {
            m_Dispatcher.RemoveServiceHandler(id, handler);
        }

        public void ClearHandlers()
        {
            m_Dispatcher.ClearHandlers();
        }

        // Reads kind and id from the packet's header (in clear) and dispatches it.
        public void ProcessPacket(PacketBuffer packet)
        {
            ushort kind, id;
            if (packet != null && packet.PeekUInt16At(out kind, 4) && packet.PeekUInt16At(out id, 6))
                m_Dispatcher.Dispatch(kind, id, packet);
        }

        // The heartbeat reply's server time: feeds the server clock and answers a lag warning.
        public void OnActivity(double serverTime)
        {
            if (m_Latency != null)
                m_Latency.OnPong(serverTime);
            m_LastActivity = Time.realtimeSinceStartupAsDouble;
            if (m_LagWarningRaised)
            {
                m_LagWarningRaised = false;
                m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.LagCleared, null);
            }
        }

        // The first cause of a connection's end is kept: the game's own disconnect after a timeout
        // does not hide the timeout.
        void NoteEnd(string cause)
        {
            if (EndCause == null)
                EndCause = cause;
        }

        public virtual void RaiseConnectFailed()
        {
            m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.ConnectFailed, null);
        }

        public virtual void RaiseConnectionLost()
        {
            m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.ConnectionLost, null);
        }

        public virtual void RaiseDisconnected()
        {
            m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.Disconnected, null);
        }

        public virtual void RaiseConnected()
        {
            m_Dispatcher.Dispatch(ControlMessage.Kind, (ushort)ControlEventId.Connected, null);
        }
    }
}
