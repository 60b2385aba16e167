package main

import (
	"fmt"
	"strings"
)

// Box holds a value.
type Box struct {
	Name  string `json:"name"`
	Count int
}

func (b *Box) Grow(n int) error {
	if n < 0 {
		return fmt.Errorf("negative: %d", n)
	}
	b.Count += n
	return nil
}

func main() {
	b := &Box{Name: strings.ToUpper("box")}
	_ = b.Grow(3)
	ch := make(chan int, 1)
	go func() { ch <- 42 }()
	fmt.Println(<-ch, 3.5, 'x')
}
