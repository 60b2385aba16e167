;; Modules that must be refused: malformed bytes, then invalid code.
(assert_malformed (module binary "") "unexpected end")
(assert_malformed (module binary "\00asm") "unexpected end")
(assert_malformed (module binary "\00asX\01\00\00\00") "magic header not detected")
(assert_malformed (module binary "\00asm\02\00\00\00") "unknown binary version")
;; A count in six bytes, and one whose last byte carries bits beyond 32.
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\06\81\80\80\80\80\00") "integer representation too long")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\05\80\80\80\80\10") "integer too large")
;; An i32.const whose value needs more than five bytes.
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\05\01\60\00\01\7f" "\03\02\01\00"
  "\0a\0b\01\09\00\41\80\80\80\80\80\00\0b") "integer representation too long")
;; Unknown opcodes, and a relaxed-SIMD one.
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\04\01\60\00\00" "\03\02\01\00"
  "\0a\05\01\03\00\ff\0b") "illegal opcode")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\04\01\60\00\00" "\03\02\01\00"
  "\0a\05\01\03\00\fc\7f\0b") "illegal opcode")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\04\01\60\00\00" "\03\02\01\00"
  "\0a\07\01\05\00\fd\80\02\0b") "SIMD instructions are not supported")
;; 2^32 - 1 functions declared in five bytes.
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\04\01\60\00\00" "\03\05\ff\ff\ff\ff\0f") "unexpected end")
;; A 100 MB data segment declared in ten bytes.
(assert_malformed (module binary "\00asm\01\00\00\00" "\05\03\01\00\01"
  "\0b\0a\01\00\41\00\0b\80\80\80\32\00") "unexpected end")
;; Sections out of order, too short, or with bytes left over.
(assert_malformed (module binary "\00asm\01\00\00\00" "\03\01\00" "\01\01\00") "unexpected content after last section")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\05\01\60\00\00") "unexpected end")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\05\01\60\00\00\00") "section size mismatch")
(assert_malformed (module binary "\00asm\01\00\00\00" "\01\04\01\60\00\00" "\03\02\01\00") "function and code section have inconsistent lengths")
;; A name that is not UTF-8.
(assert_malformed (module binary "\00asm\01\00\00\00" "\00\02\01\ff") "malformed UTF-8 encoding")
(assert_malformed (module binary "\00asm\01\00\00\00" "\02\06\01\01\c0\01\80\00") "malformed UTF-8 encoding")
;; A custom section is skipped whatever it holds.
(module binary "\00asm\01\00\00\00" "\00\06\04meta\ff")

(assert_invalid (module (func (result i32) (i32.add (i32.const 1) (i64.const 2)))) "type mismatch")
(assert_invalid (module (func (result i32))) "type mismatch")
(assert_invalid (module (func (i32.const 1))) "type mismatch")
(assert_invalid (module (func (result i32) (block (result i32) (i64.const 1)))) "type mismatch")
(assert_invalid (module (func (result i32) (if (result i32) (i32.const 1) (then (i32.const 1))))) "type mismatch")
(assert_invalid (module (func (br_table 0 1 (i32.const 0)))) "unknown label")
(assert_invalid (module (func (block (result i32) (block (br_table 0 1 (i32.const 0) (i32.const 0)))) (drop))) "type mismatch")
(assert_invalid (module (func (local.get 0) (drop))) "unknown local")
(assert_invalid (module (func (call 3))) "unknown function")
(assert_invalid (module (global i32 (i32.const 0)) (func (global.set 0 (i32.const 1)))) "global is immutable")
(assert_invalid (module (func (result i32) (select (i32.const 1) (i64.const 1) (i32.const 1)))) "type mismatch")
(assert_invalid (module (func (drop (select (ref.null func) (ref.null func) (i32.const 1))))) "type mismatch")
(assert_invalid (module (func (drop (i32.load (i32.const 0))))) "unknown memory")
(assert_invalid (module (memory 1) (func (drop (i32.load align=8 (i32.const 0))))) "alignment")
(assert_invalid (module (func (call_indirect (type 0) (i32.const 0))) (type (func))) "unknown table")
(assert_invalid (module (func (drop (ref.func 0)))) "undeclared function reference")
(assert_invalid (module (func (param i32)) (start 0)) "start function")
(assert_invalid (module (memory 65537)) "memory size")
(assert_invalid (module (memory 2 1)) "size minimum must not be greater than maximum")
(assert_invalid (module (func) (export "a" (func 0)) (export "a" (func 0))) "duplicate export name")
(assert_invalid (module (global i32 (i32.add (i32.const 1) (i64.const 2)))) "type mismatch")
(assert_invalid (module (global (mut i32) (i32.const 0)) (global i32 (global.get 0))) "unknown global")
(assert_invalid (module (func (result i32) (return_call 1)) (func (result i64) (i64.const 0))) "type mismatch")
(assert_invalid (module (func (unreachable) (i32.add (i64.const 1)) (drop))) "type mismatch")
