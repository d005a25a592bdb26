using System;
using System.Runtime.InteropServices;

namespace ZentroEngine.SocialPlatforms.GameCenter
{
    // The flat records the native Game Center layer fills in (field by field, by name) and hands
    // over; 4-byte packed, nothing between fields.
    static class Epoch
    {
        public static DateTime Plus(int seconds)
        {
            return new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(seconds);
        }
    }

    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct GcAchievementData
    {
        public string m_Identifier;
        public double m_PercentCompleted;
        public int m_Completed;
        public int m_Hidden;
        public int m_LastReportedDate;

        public Achievement ToAchievement()
        {
            return new Achievement(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                                   Epoch.Plus(m_LastReportedDate));
        }
    }

    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct GcAchievementDescriptionData
    {
        public string m_Identifier;
        public string m_Title;
        public Texture2D m_Image;
        public string m_AchievedDescription;
        public string m_UnachievedDescription;
        public int m_Hidden;
        public int m_Points;

        public AchievementDescription ToAchievementDescription()
        {
            return new AchievementDescription(m_Identifier, m_Title, m_Image, m_AchievedDescription,
                                              m_UnachievedDescription, m_Hidden != 0, m_Points);
        }
    }

    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct GcScoreData
    {
        public string m_Category;
        // Written by the native layer as two 32-bit words, low word first.
        public long m_Value;
        public int m_Date;
        public string m_FormattedValue;
        public string m_PlayerID;
        public int m_Rank;

        public Score ToScore()
        {
            return new Score(m_Category, m_Value, m_PlayerID, Epoch.Plus(m_Date), m_FormattedValue, m_Rank);
        }
    }

    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public Texture2D image;

        public UserProfile ToUserProfile()
        {
            return new UserProfile(userName, userID, isFriend == 1, UserState.Offline, image);
        }

        public void AddToArray(ref UserProfile[] array, int number)
        {
            if (number < 0 || number >= array.Length)
            {
                Debug.Log("Index number " + number + " higher than array size " + array.Length);
                return;
            }
            array[number] = ToUserProfile();
        }
    }
}
