using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Scheduling local notifications with the device, and the received ones.
    public sealed class NotificationServices
    {
        // The device shows the notification at its fire date; null raises NullReferenceException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ScheduleLocalNotification(LocalNotification notification);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelAllLocalNotifications();

        // Forgets every local notification the application has received.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearLocalNotifications();
    }
}
