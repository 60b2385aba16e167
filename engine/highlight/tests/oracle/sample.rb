# A counter.
require 'set'

module Shapes
  class Counter < Base
    attr_reader :count

    def initialize(name)
      @name = name
      @count = 0
    end

    def add(n = 1)
      @count += n unless n.negative?
      self
    end

    def to_s = "#{@name}: #{@count}"
  end
end

c = Shapes::Counter.new('c')
[1, 2, 3].each { |x| c.add(x) }
puts c, :symbol, 3.5, /a+b/i
