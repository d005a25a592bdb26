#pragma once
/* The network kit's framing on ENet: everything a peer must put on the wire to talk to a kit peer.
 * Test peers and stub servers are written from this header, not from the kit's code; it is plain
 * C so that a C program on bare ENet can include it.
 *
 * Channels. A kit host opens NETKIT_CHANNEL_COUNT ENet channels:
 *   NETKIT_CHANNEL_ORDERED    reliable ordered   (ENET_PACKET_FLAG_RELIABLE)
 *   NETKIT_CHANNEL_SEQUENCED  unreliable sequenced (no flag: ENet drops late packets)
 *   NETKIT_CHANNEL_UNORDERED  reliable "unordered": reliable on a channel of its own, so it never
 *                             waits behind the ordered channel
 * The engine's ordering channel 0 is the only ordering channel; the reliability picks the ENet
 * channel.
 *
 * Connection. The ENet connect's 32-bit data word is NETKIT_CONNECT_MAGIC. ENet's word is too short
 * for a GUID and a password, so the first packet a client sends, on NETKIT_CHANNEL_ORDERED, is the
 * connect request:
 *   byte   NETKIT_FRAME_CONNECT_REQUEST
 *   8      the client's GUID, big-endian
 *   2      password length n (at most NETKIT_MAX_PASSWORD), big-endian
 *   n      password bytes
 * The server answers on the same channel with either
 *   byte   NETKIT_FRAME_CONNECT_ACCEPTED
 *   8      the server's GUID, big-endian
 * or
 *   byte   NETKIT_FRAME_CONNECT_REFUSED
 *   byte   the reason: one of the notification numbers NETKIT_INVALID_PASSWORD,
 *          NETKIT_NO_FREE_INCOMING_CONNECTIONS, NETKIT_ALREADY_CONNECTED
 * and then disconnects with the data word NETKIT_DISCONNECT_REFUSED. A server that gets anything
 * else as the first packet, or nothing within NETKIT_CONNECT_REQUEST_TIMEOUT_MS, drops the peer
 * without notice. Before the answer neither side delivers data.
 *
 * Data. Every later packet starts with one frame byte:
 *   NETKIT_FRAME_DATA  the rest is the application's message, delivered as it stands. Its id
 *                      must not be a notification number below (NETKIT_IS_NOTIFICATION): the kit
 *                      drops such a packet with a log line, so that a peer cannot forge a
 *                      notification. The id is the first byte, or, when that is
 *                      NETKIT_TIMESTAMP_MARKER and the message is longer than 9 bytes, its
 *                      byte 9 (after the marker and a 64-bit time).
 *   NETKIT_FRAME_RPC   a remote procedure call:
 *                        byte   name length n (1 to NETKIT_MAX_RPC_NAME)
 *                        n      name bytes
 *                        8      the sender's time in milliseconds, big-endian
 *                        4      payload length in bits b, big-endian
 *                        ceil(b / 8) payload bytes (bits from the most significant bit of each byte)
 *                      An RPC for a relay to forward travels as NETKIT_FRAME_DATA instead: the
 *                      relay header of the layer above, then NETKIT_RPC and these same bytes.
 *
 *   NETKIT_FRAME_PING  8 bytes: the sender's time in milliseconds, big-endian. A kit peer answers
 *                      at once with NETKIT_FRAME_PONG and the same 8 bytes.
 *   NETKIT_FRAME_PONG  8 bytes: the time of the ping answered; delivered as NETKIT_PONG.
 *
 * Plug-ins. A kit peer understands these frames only while the plug-in is attached; without it it
 * drops them with a log line.
 *   NAT type detection client, to a connection tester:
 *     NETKIT_FRAME_NAT_TYPE_REQUEST  nothing more: "which NAT am I behind?"
 *     NETKIT_FRAME_NAT_TYPE_RESULT   byte: the NAT type (0 none, 1 full cone, 2 address restricted,
 *                                    3 port restricted, 4 symmetric); delivered as
 *                                    NETKIT_NAT_TYPE_DETECTION_RESULT with the type as byte 1
 *   NAT punch-through client, to a facilitator:
 *     NETKIT_FRAME_PUNCH_REQUEST     8 bytes: the target's GUID, big-endian
 *     NETKIT_FRAME_PUNCH_RESULT      byte: the outcome's notification number, then
 *       NETKIT_PUNCHTHROUGH_SUCCEEDED  byte: 1 when this peer started the attempt; 4 bytes IPv4
 *                                      (dotted order) and 2 bytes port (big-endian) of the path's
 *                                      other end, which becomes the packet's sender
 *       NETKIT_PUNCHTHROUGH_FAILED     byte: 0x80 when this peer started the attempt; 8 bytes GUID
 *       NETKIT_NAT_TARGET_NOT_CONNECTED, NETKIT_NAT_TARGET_UNRESPONSIVE  8 bytes: the target's GUID
 *     each delivered as its notification with the bytes after the number, and only from the
 *     facilitator the request went to.
 *   Lightweight database client, to a master server (all integers big-endian; a text is a u16
 *   length and its bytes):
 *     NETKIT_FRAME_DATABASE_REQUEST  byte operation, then
 *       NETKIT_DATABASE_UPDATE_ROW   byte n, n protocol bytes; text table; text password; byte
 *                                    update mode; byte has row id, u32 row id when set; u16 cell
 *                                    count, each cell: text column name, byte kind, value
 *       NETKIT_DATABASE_REMOVE_ROW   text table; text password; u32 row id
 *       NETKIT_DATABASE_QUERY        byte n, n protocol bytes; text table; text password
 *     NETKIT_FRAME_DATABASE_REPLY    byte reply number (NETKIT_DATABASE_QUERY_REPLY,
 *                                    NETKIT_DATABASE_UNKNOWN_TABLE, NETKIT_DATABASE_INCORRECT_PASSWORD),
 *                                    then for a query reply the table: u16 column count, each
 *                                    column: text name, byte kind; u16 page count; each page: u32
 *                                    row count; each row: u32 row id, then per column a byte
 *                                    present (0 or 1) and, when present, the value of the column's
 *                                    kind. Delivered as the reply number with the bytes after it.
 *     Values by kind: NETKIT_CELL_NUMBER an 8-byte IEEE double; NETKIT_CELL_TEXT and
 *     NETKIT_CELL_BYTES a u32 length and that many bytes.
 *
 * Disconnection. A peer that closes a connection on purpose disconnects with the data word
 * NETKIT_DISCONNECT_NOTIFIED; any other end of the connection is reported as lost.
 *
 * Notifications. The kit hands the application a packet whose first byte is one of these numbers
 * (alone, or followed by what the notification names) for events of its own. The numbers are the
 * kit's; they are not sent on the wire.
 */

#define NETKIT_CHANNEL_ORDERED 0
#define NETKIT_CHANNEL_SEQUENCED 1
#define NETKIT_CHANNEL_UNORDERED 2
#define NETKIT_CHANNEL_COUNT 3

#define NETKIT_CONNECT_MAGIC 0x5A4E4B31u /* "ZNK1" */
#define NETKIT_MAX_PASSWORD 256
#define NETKIT_MAX_RPC_NAME 255
#define NETKIT_CONNECT_REQUEST_TIMEOUT_MS 5000

#define NETKIT_FRAME_DATA 0x00
#define NETKIT_FRAME_CONNECT_REQUEST 0x01
#define NETKIT_FRAME_CONNECT_ACCEPTED 0x02
#define NETKIT_FRAME_CONNECT_REFUSED 0x03
#define NETKIT_FRAME_RPC 0x04
#define NETKIT_FRAME_PING 0x05
#define NETKIT_FRAME_PONG 0x06
#define NETKIT_FRAME_NAT_TYPE_REQUEST 0x07
#define NETKIT_FRAME_NAT_TYPE_RESULT 0x08
#define NETKIT_FRAME_PUNCH_REQUEST 0x09
#define NETKIT_FRAME_PUNCH_RESULT 0x0A
#define NETKIT_FRAME_DATABASE_REQUEST 0x0B
#define NETKIT_FRAME_DATABASE_REPLY 0x0C

#define NETKIT_DATABASE_UPDATE_ROW 1
#define NETKIT_DATABASE_REMOVE_ROW 2
#define NETKIT_DATABASE_QUERY 3
#define NETKIT_CELL_NUMBER 0
#define NETKIT_CELL_TEXT 1
#define NETKIT_CELL_BYTES 2

#define NETKIT_DISCONNECT_NOTIFIED 1u
#define NETKIT_DISCONNECT_REFUSED 2u

/* Notification numbers: the first byte of a packet the kit itself produces. */
#define NETKIT_INTERNAL 1                     /* never delivered */
#define NETKIT_RPC 11                         /* a received RPC record (frame bytes after the id) */
#define NETKIT_CONNECTION_REQUEST_ACCEPTED 14 /* the server accepted our connect request */
#define NETKIT_CONNECTION_ATTEMPT_FAILED 15   /* no answer within the connect timeout */
#define NETKIT_ALREADY_CONNECTED 16
#define NETKIT_NEW_INCOMING_CONNECTION 17     /* a client's connect request was accepted */
#define NETKIT_NO_FREE_INCOMING_CONNECTIONS 18
#define NETKIT_DISCONNECTION_NOTIFICATION 19  /* the other side closed the connection */
#define NETKIT_CONNECTION_LOST 20
#define NETKIT_RSA_PUBLIC_KEY_MISMATCH 21     /* not produced: the kit has no keys */
#define NETKIT_CONNECTION_BANNED 22           /* not produced: the kit bans no one */
#define NETKIT_INVALID_PASSWORD 23
#define NETKIT_MODIFIED_PACKET 26             /* not produced */
#define NETKIT_PONG 28                        /* 8 bytes: the time of the ping answered */
#define NETKIT_NAT_TARGET_NOT_CONNECTED 69
#define NETKIT_NAT_TARGET_UNRESPONSIVE 71
#define NETKIT_PUNCHTHROUGH_FAILED 73
#define NETKIT_PUNCHTHROUGH_SUCCEEDED 74
#define NETKIT_DATABASE_QUERY_REPLY 78
#define NETKIT_DATABASE_UNKNOWN_TABLE 79
#define NETKIT_DATABASE_INCORRECT_PASSWORD 80
#define NETKIT_NAT_TYPE_DETECTION_RESULT 108
/* The timestamp marker of the engine's messages; never a notification. */
#define NETKIT_TIMESTAMP_MARKER 27

/* Numbers an application message may not start with: the kit's range (below 127) except 27. */
#define NETKIT_IS_NOTIFICATION(byte) ((byte) < 127 && (byte) != NETKIT_TIMESTAMP_MARKER)
