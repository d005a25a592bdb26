// A flat colour drawn after the opaque queue without the depth test: seen through whatever is nearer.
Shader "Checks/Depth Off" {
Properties {
	_Color ("Color", Color) = (1,1,1,1)
}
SubShader {
	Tags { "Queue"="Transparent" }
	Pass {
		Lighting Off ZWrite Off ZTest Off
		Color [_Color]
	}
}
}
