package org.example.shapes;

import java.util.List;
import java.util.ArrayList;

/** A box of values. */
public final class Box<T extends Comparable<T>> implements Shape {
    private static final int SIZE = 16;
    private final List<T> items = new ArrayList<>();

    @Override
    public int size() {
        return items.size();
    }

    public void add(T item) throws IllegalStateException {
        if (items.size() >= SIZE) throw new IllegalStateException("full");
        items.add(item); // kept
    }

    public static void main(String[] args) {
        var b = new Box<String>();
        b.add("x");
        System.out.println(b.size() + 1.5e3);
    }
}
