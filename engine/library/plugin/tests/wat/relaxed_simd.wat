(module
  (memory (export "memory") 1)
  (func (export "f") (param v128 v128 v128) (result v128)
    (i32x4.relaxed_laneselect (local.get 0) (local.get 1) (local.get 2))))
