use std::collections::HashMap;
use std::fmt;

/// A counter of names.
#[derive(Debug, Default)]
pub struct Counter<'a> {
    counts: HashMap<&'a str, u32>,
}

impl<'a> Counter<'a> {
    pub fn add(&mut self, name: &'a str) -> u32 {
        let n = self.counts.entry(name).or_insert(0);
        *n += 1;
        *n
    }
}

impl fmt::Display for Counter<'_> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "{} names", self.counts.len())
    }
}

fn main() {
    let mut c = Counter::default();
    let v: Vec<i64> = vec![1, 2, 0x10];
    if c.add("x") > 0 { println!("{c} {:?} {}", v, 2.5_f32); } // done
}
