(module
  (import "morvane_env" "wasm_minimal_protocol_send_result_to_host" (func (param i32)))
  (memory (export "memory") 1))
