using System;
using System.Collections.Generic;

namespace Shapes
{
    /// <summary>A box.</summary>
    public sealed class Box<T> where T : struct
    {
        private readonly T _value;
        public Box(T value) { _value = value; }
        public T Value => _value;
    }

    static class Program
    {
        static int Main(string[] args)
        {
            var list = new List<int> { 1, 2, 3 };
            string name = $"n{list.Count}";
            return args.Length > 0 ? 1 : 0; // done
        }
    }
}
