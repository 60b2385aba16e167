;; Needs neither protocol function: it answers 0 with no output.
(module (memory (export "memory") 1) (func (export "nothing") (result i32) (i32.const 0)))
