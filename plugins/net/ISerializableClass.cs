namespace QNetSdk
{
    // Marks a class whose instances may travel as class records (type code 19). A marked class
    // still has to be registered with BinaryCodec.RegisterSerializableClass before a received record
    // can name it.
    public interface ISerializableClass
    {
    }
}
