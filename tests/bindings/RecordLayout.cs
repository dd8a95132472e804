// Prints the record's layout as the C# binding declares it, in the lines of
// record_layout.c: name, offset and width in bytes, as the marshaller lays the
// structure out for the library.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using Listings;

internal static class RecordLayout
{
    // The unmanaged width of a field: its type's, or for an inline array the
    // length its MarshalAs attribute gives.
    private static int Width(FieldInfo field)
    {
        if (field.FieldType.IsArray)
        {
            var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(field, typeof(MarshalAsAttribute));
            return marshal.SizeConst * Marshal.SizeOf(field.FieldType.GetElementType());
        }
        return Marshal.SizeOf(field.FieldType);
    }

    private static void Print(Type type, string prefix, int offset)
    {
        foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance))
        {
            int at = offset + Marshal.OffsetOf(type, field.Name).ToInt32();
            Console.WriteLine("{0}{1} {2} {3}", prefix, field.Name, at, Width(field));
            if (field.FieldType == typeof(ListingsSystemTime))
                Print(field.FieldType, field.Name + ".", at);
        }
    }

    private static int Main()
    {
        Console.WriteLine("record 0 {0}", Marshal.SizeOf(typeof(ListingsRecord)));
        Print(typeof(ListingsRecord), "", 0);
        return 0;
    }
}
